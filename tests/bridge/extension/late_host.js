// A stand-in native host that says "captured" to every capture as the real
// one would after a hand-off, answering in order; the first request waits
// DELAY_MS first, longer than the extension's 2 s, like a hand-off that
// outlasted its margin. Each request it reads goes to LOG, one JSON a line.
// Usage (from its wrapper): node late_host.js LOG DELAY_MS [browser's arguments]
'use strict';

const fs = require('node:fs');

const [log, delay] = process.argv.slice(2);
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

function send(reply) {
    const body = Buffer.from(JSON.stringify(reply), 'utf8');
    const length = Buffer.alloc(4);
    length.writeUInt32LE(body.length);
    process.stdout.write(Buffer.concat([length, body]));
}

let pending = Buffer.alloc(0);
let answered = Promise.resolve();
let first = true;
process.stdin.on('data', (chunk) => {
    pending = Buffer.concat([pending, chunk]);
    while (pending.length >= 4 && pending.length >= 4 + pending.readUInt32LE(0)) {
        const request = JSON.parse(pending.subarray(4, 4 + pending.readUInt32LE(0)).toString('utf8'));
        pending = pending.subarray(4 + pending.readUInt32LE(0));
        const wait = first ? Number(delay) : 0;
        first = false;
        answered = answered.then(async () => {
            await sleep(wait);
            fs.appendFileSync(log, JSON.stringify({ ...request, answeredAt: Date.now() }) + '\n');
            send(request.type === 'capture' ? { captured: true } : { version: 'late', enabled: true });
        });
    }
});
process.stdin.on('end', () => answered.then(() => process.exit(0)));
