// The extension in Chromium with the real KemraBridge.exe under Wine, for a
// person to try (scripts/try-browser): a page of sample links on the loopback
// address, the client's settings and a recording lumbrel handler in the given
// prefix (the extension tests' client stand-in), and a profile in FOLDER that
// finds the host. With --scripted the browser runs headless, makes one listed
// download, one unlisted one and one hand-off from the menu, prints what the
// client received and which files the browser kept, and exits 0 only when
// each went where it should. Otherwise it opens a window on the page and
// prints each text the client receives until the browser is closed.
// Usage: node try-browser.js KemraBridge.exe url_recorder.exe WINEPREFIX EXTENSION_DIR FOLDER [--scripted]
'use strict';

const fs = require('node:fs');
const http = require('node:http');
const path = require('node:path');
const puppeteer = require('puppeteer-core');
const b = require('../tests/bridge/extension/browsers.js');
const h = require('../tests/bridge/extension/harness.js');

const [folder, mode] = process.argv.slice(6);
const scripted = mode === '--scripted';

// --- the page of sample links ----------------------------------------------------

// What each sample is and what the extension does with it. The client's
// capture list here is |zip|rar| (the stand-in's), so the archives go to the
// client and the PDF stays; the menu hands over any link.
const samples = {
    '/files/sample.zip': { type: 'application/zip', body: Buffer.from('PK\x05\x06' + '\0'.repeat(18), 'latin1') },
    '/files/sample.rar': { type: 'application/vnd.rar', body: Buffer.from('Rar!\x1a\x07\x00', 'latin1') },
    '/files/manual.pdf': { type: 'application/pdf', body: Buffer.from('%PDF-1.4\n%%EOF\n', 'latin1') },
    '/files/talk.ogg': { type: 'audio/ogg', body: Buffer.from('OggS', 'latin1') },
};

const page = `<!DOCTYPE html><html><head><meta charset="utf-8"><title>Vontara Web Hook: sample links</title></head>
<body style="font: 16px sans-serif; max-width: 40em; margin: 2em auto">
<h1>Sample links</h1>
<p>The client's capture list is <code>|zip|rar|</code> and its switch is on.</p>
<ul>
<li><a id="zip" href="/files/sample.zip">sample.zip</a>: on the list, goes to the client</li>
<li><a id="rar" href="/files/sample.rar">sample.rar</a>: on the list, goes to the client</li>
<li><a id="pdf" href="/files/manual.pdf">manual.pdf</a>: not on the list, stays with the browser</li>
<li><a id="menu" href="/files/talk.ogg">talk.ogg</a>: not on the list; right-click it and choose
the extension's menu item to hand it to the client anyway</li>
</ul>
</body></html>`;

async function startServer() {
    const server = http.createServer((request, response) => {
        const { pathname } = new URL(request.url, 'http://127.0.0.1');
        if (pathname === '/') {
            response.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8' });
            return response.end(page);
        }
        const sample = samples[pathname];
        if (!sample) {
            response.writeHead(404, { 'Content-Type': 'text/plain' });
            return response.end();
        }
        response.writeHead(200, { 'Content-Type': sample.type, 'Content-Disposition': 'attachment' });
        return response.end(sample.body);
    });
    // The loopback address only: nothing here is for the network.
    await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
    return { server, origin: `http://127.0.0.1:${server.address().port}` };
}

// --- the browser -------------------------------------------------------------------

// A fresh profile in FOLDER that saves downloads into FOLDER/downloads
// without asking and finds the host manifest (the extension tests' profile).
function makeProfile() {
    const profile = path.join(folder, 'profile');
    const downloads = path.join(folder, 'downloads');
    fs.rmSync(profile, { recursive: true, force: true });
    fs.rmSync(downloads, { recursive: true, force: true });
    b.chromiumProfile(profile, downloads, (where) => h.hostManifest(where, b.chromiumAllowed));
    return { profile, downloads };
}

async function launch(profile) {
    const browser = await puppeteer.launch({
        executablePath: '/usr/bin/chromium', headless: scripted, pipe: true, userDataDir: profile,
        enableExtensions: [h.extensionDir], args: b.chromiumArgs({ window: !scripted }), defaultViewport: null,
        ignoreDefaultArgs: ['--enable-automation'],
        // An interrupted command closes the browser itself, then says what happened.
        handleSIGINT: false, handleSIGTERM: false,
        // Headless, the browser keeps off the display that the host is given.
        env: scripted ? { ...process.env, DISPLAY: '' } : process.env,
    });
    const { worker } = await b.chromiumWorker(browser);
    return { browser, worker };
}

// The host's answer to a hello, asked again once when a cold start of Wine
// misses the extension's answer window; the connection then stays open.
async function hello(worker) {
    const once = () => worker.evaluate(() => ask({ type: 'hello' }));
    try {
        return await once();
    } catch (e) {
        return await once();
    }
}

// --- what happened -----------------------------------------------------------------

function printReceived(entries) {
    for (const { text, args } of entries) {
        const note = args.length === 1 && args[0] === text ? '' : `   (as ${args.length} arguments: ${JSON.stringify(args)})`;
        console.log(`  ${text}${note}`);
    }
}

function printSummary(client, downloads) {
    const received = client.received();
    console.log(`The client received ${received.length} link(s):`);
    printReceived(received);
    const kept = h.filesIn(downloads);
    console.log(`The browser kept ${kept.length} file(s) in ${downloads}:`);
    for (const name of kept) console.log(`  ${name}`);
    return { received, kept };
}

// One listed download, one unlisted one and a hand-off from the menu; true
// when exactly the listed link and the menu's reached the client, each as the
// one argument of its text, and only the unlisted file stayed.
async function scriptedCapture({ worker, browser }, origin, client, downloads) {
    const tab = await browser.newPage();
    await tab.goto(`${origin}/`, { waitUntil: 'load' });
    await tab.click('#zip');
    await tab.click('#pdf');
    await worker.evaluate((info) => onMenuClicked(info),
        h.menuClick({ pageUrl: `${origin}/`, linkUrl: `${origin}/files/talk.ogg` }));
    const complete = async (name) => (await worker.evaluate(() => chrome.downloads.search({})))
        .some((i) => path.basename(i.filename) === name && i.state === 'complete');
    try {
        await h.waitFor('two links at the client', () => client.received().length >= 2);
        await h.waitFor('manual.pdf in the browser', () => complete('manual.pdf'));
    } catch (e) {
        console.log(`Failed: ${e.message}`);
    }
    await h.sleep(500);  // anything that should not come would come by now
    const { received, kept } = printSummary(client, downloads);
    const expected = [`${origin}/files/sample.zip`, `${origin}/files/talk.ogg`].map((l) => `lumbrel://url:${l}`);
    const handedOver = JSON.stringify(received.map((r) => r.text).sort()) === JSON.stringify(expected)
        && received.every((r) => r.args.length === 1 && r.args[0] === r.text);
    const keptRight = JSON.stringify(kept) === JSON.stringify(['manual.pdf']);
    if (!handedOver) console.log(`Failed: the client should have received exactly ${expected.join(' and ')}`);
    if (!keptRight) console.log('Failed: the browser should have kept manual.pdf alone');
    return handedOver && keptRight;
}

// Prints each text as the client receives it, until the browser is closed
// (or the command interrupted).
async function watch({ browser }, origin, client) {
    const tab = (await browser.pages())[0] ?? await browser.newPage();
    await tab.goto(`${origin}/`);
    console.log(`Chromium shows ${origin}/ with the extension loaded. Close the browser to end.`);
    console.log('What the client receives:');
    let shown = 0;
    const show = () => {
        const received = client.received();
        printReceived(received.slice(shown));
        shown = received.length;
    };
    const timer = setInterval(show, 300);
    await new Promise((resolve) => {
        browser.on('disconnected', resolve);
        process.once('SIGINT', () => browser.close().catch(() => {}).finally(resolve));
        process.once('SIGTERM', () => browser.close().catch(() => {}).finally(resolve));
    });
    clearInterval(timer);
    show();
}

async function main() {
    const { server, origin } = await startServer();
    const client = new h.ClientStandIn();
    let run;
    try {
        h.warmHost();
        const { profile, downloads } = makeProfile();
        run = await launch(profile);
        const answer = await hello(run.worker).catch((e) => {
            throw new Error(`the host did not answer the extension: ${e.message}`);
        });
        console.log(`The host answered: version ${answer.version}, the client's switch ${answer.enabled ? 'on' : 'off'}.`);
        if (scripted) return await scriptedCapture(run, origin, client, downloads);
        await watch(run, origin, client);
        printSummary(client, downloads);
        return true;
    } finally {
        if (run?.browser.connected) await run.browser.close();
        client.remove();
        server.closeAllConnections();
        await new Promise((resolve) => server.close(resolve));
    }
}

main().then((ok) => { process.exitCode = ok ? 0 : 1; }, (e) => {
    console.error(`try-browser: ${e.message ?? e}`);
    process.exitCode = 1;
});
