// The capture decision's round trip as the extension makes it in headless
// Chromium: from the service worker's request to the host's answer, over the
// kept connection (warm) and with a new host process each time (cold), for
// the real KemraBridge.exe under Wine and for a host that answers at once.
// Usage (scripts/benchmark): node extension_round_trip.js KemraBridge.exe url_recorder.exe WINEPREFIX EXTENSION_DIR
'use strict';

const fs = require('node:fs');
const path = require('node:path');
const b = require('../tests/bridge/extension/browsers.js');
const h = require('../tests/bridge/extension/harness.js');

const kWarmRuns = 200;
const kColdRuns = 10;

// A native host in Node that answers every request with {"captured":false}.
function instantHost(folder) {
    const script = path.join(folder, 'instant-host.js');
    fs.writeFileSync(script, `#!${process.execPath}
let buffered = Buffer.alloc(0);
process.stdin.on('data', (chunk) => {
    buffered = Buffer.concat([buffered, chunk]);
    while (buffered.length >= 4 && buffered.length >= 4 + buffered.readUInt32LE(0)) {
        buffered = buffered.subarray(4 + buffered.readUInt32LE(0));
        const reply = Buffer.from('{"captured":false}');
        const length = Buffer.alloc(4);
        length.writeUInt32LE(reply.length);
        process.stdout.write(Buffer.concat([length, reply]));
    }
});
`, { mode: 0o755 });
    return JSON.stringify({ name: h.hostName, description: 'instant', path: script, type: 'stdio', ...b.chromiumAllowed });
}

// Runs in the service worker: each round trip's milliseconds.
async function roundTrips({ warm, cold }) {
    const request = { type: 'capture', url: 'http://127.0.0.1/files/notes.txt', filename: 'notes.txt' };
    const timed = async () => {
        const start = performance.now();
        const reply = await ask(request);
        if (reply.captured !== false) throw new Error(`unexpected reply ${JSON.stringify(reply)}`);
        return performance.now() - start;
    };
    await timed();  // the connection is opened
    const warmTimes = [];
    for (let i = 0; i < warm; ++i) warmTimes.push(await timed());
    const coldTimes = [];
    for (let i = 0; i < cold; ++i) {
        closeConnection(new Error('closed for the next run'));
        coldTimes.push(await timed());
    }
    return { warmTimes, coldTimes };
}

function summary(times) {
    const sorted = [...times].sort((a, b) => a - b);
    const at = (q) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
    return `median ${at(0.5).toFixed(2)} ms, 90% ${at(0.9).toFixed(2)} ms, max ${sorted[sorted.length - 1].toFixed(2)} ms`;
}

// host: the host manifest's text for a folder, or undefined for the real host.
async function measure(name, host) {
    const run = await b.launchChromium(`benchmark-${name}`, { host });
    try {
        const { warmTimes, coldTimes } = await run.worker.evaluate(roundTrips, { warm: kWarmRuns, cold: kColdRuns });
        console.log(`${name}: warm (${kWarmRuns} requests on one connection): ${summary(warmTimes)}`);
        console.log(`${name}: cold (${kColdRuns} new host processes): ${summary(coldTimes)}`);
    } finally {
        await b.closeBrowser(run);
    }
}

(async () => {
    const client = new h.ClientStandIn();  // the hook on, |zip|rar| listed: the .txt is read and refused
    try {
        await measure('instant host', instantHost);
        await measure('KemraBridge.exe under Wine');
    } finally {
        client.remove();
    }
})().catch((e) => {
    console.error(e);
    process.exit(1);
});
