// The extension unpacked in the system's headless Chromium, with the real
// KemraBridge.exe under Wine as its native host and the URL recorder as the
// client's handler: what is captured is cancelled, erased and handed over;
// the rest downloads as usual; with no host the downloads go on and the user
// is told.
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const puppeteer = require('puppeteer-core');
const h = require('./harness.js');

const extensionId = h.chromiumExtensionId();

// A profile that saves downloads into its own folder without asking (the
// DevTools download settings would bypass the extension's download event),
// and finds the host manifest, when given, in its NativeMessagingHosts.
async function launch(name, hostManifest) {
    const profile = h.scratch(name);
    const downloads = path.join(profile, 'downloads');
    fs.mkdirSync(path.join(profile, 'Default'), { recursive: true });
    fs.mkdirSync(downloads);
    fs.writeFileSync(path.join(profile, 'Default', 'Preferences'), JSON.stringify({
        download: { default_directory: downloads, prompt_for_download: false, directory_upgrade: true },
        profile: { default_content_setting_values: { automatic_downloads: 1 } },
        // Download checks would ask a server beyond the loopback address.
        safebrowsing: { enabled: false },
    }));
    if (hostManifest) {
        fs.mkdirSync(path.join(profile, 'NativeMessagingHosts'));
        fs.writeFileSync(path.join(profile, 'NativeMessagingHosts', `${h.hostName}.json`), hostManifest(profile));
    }
    const args = ['--disable-gpu', '--no-first-run', '--disable-background-networking', '--disable-component-update',
        '--disable-sync', '--disable-features=DownloadBubble,DownloadBubbleV2'];
    // Chromium refuses to run as root inside its sandbox (CI runs as root).
    if (process.getuid?.() === 0) args.push('--no-sandbox');
    const browser = await puppeteer.launch({
        executablePath: '/usr/bin/chromium', headless: true, pipe: true, userDataDir: profile,
        enableExtensions: [h.extensionDir], args, env: { ...process.env, DISPLAY: '' },
    });
    const target = await browser.waitForTarget((t) => t.type() === 'service_worker' && t.url().startsWith('chrome-extension://'));
    const worker = await target.worker();
    // The worker may be attached before its script has run.
    await h.waitFor('the background script', () => worker.evaluate(() => typeof ask === 'function').catch(() => false));
    return { browser, worker, profile, downloads, workerUrl: target.url() };
}

async function close(run) {
    if (!run) return;
    await run.browser.close();
    fs.rmSync(run.profile, { recursive: true, force: true });
}

// The browser's download list, as the extension sees it.
const downloadList = (run) => run.worker.evaluate(() => chrome.downloads.search({}));
const notifications = (run) => run.worker.evaluate(() => chrome.notifications.getAll());

async function click(run, origin, selector) {
    const tab = await run.browser.newPage();
    await tab.goto(`${origin}/page.html`, { waitUntil: 'load' });
    await tab.click(selector);
    return tab;
}

async function completed(run, names) {
    const items = await downloadList(run);
    return names.every((name) => items.some((i) => path.basename(i.filename) === name && i.state === 'complete'));
}

let origin;
let server;
let client;
let run;

test.before(async () => {
    ({ server, origin } = await h.startServer());
    client = new h.ClientStandIn();
    run = await launch('chromium', (folder) => h.hostManifest(folder, { allowed_origins: [`chrome-extension://${extensionId}/`] }));
});

test.after(async () => {
    await close(run);
    if (client) client.remove();
    if (server) await new Promise((resolve) => server.close(resolve));
});

test('the extension asks for its four permissions only, has the ID that the host accepts, and the host answers it', async () => {
    assert.deepEqual([...h.manifest.permissions].sort(), ['contextMenus', 'downloads', 'nativeMessaging', 'notifications']);
    for (const key of ['host_permissions', 'optional_permissions', 'optional_host_permissions', 'content_scripts']) {
        assert.equal(h.manifest[key], undefined, key);
    }
    assert.equal(run.workerUrl, `chrome-extension://${extensionId}/background.js`);
    const hello = await run.worker.evaluate(() => ask({ type: 'hello' }));
    assert.deepEqual(hello, { version: h.manifest.version, enabled: true });
});

test('listed downloads are handed over, cancelled and erased; the others download', async () => {
    for (const selector of ['#zip', '#txt', '#named', '#blob']) await click(run, origin, selector);
    await h.waitFor('the two listed links at the client', () => client.received().length >= 2);
    await h.waitFor('the unlisted and the blob download', () => completed(run, ['notes.txt', 'made.zip']));
    await h.sleep(500);

    const received = client.received();
    const links = [`${origin}/files/pack.zip`, `${origin}/get?id=7`];
    assert.deepEqual(received.map((r) => r.text).sort(), links.map((l) => `lumbrel://url:${l}`).sort());
    for (const r of received) assert.deepEqual(r.args, [r.text], 'one argument each');

    const items = await downloadList(run);
    assert.deepEqual(items.map((i) => path.basename(i.filename)).sort(), ['made.zip', 'notes.txt']);
    assert.ok(items.find((i) => i.url.startsWith('blob:')), 'the blob download stays in the list');
    assert.deepEqual(h.filesIn(run.downloads), ['made.zip', 'notes.txt']);
});

test('with the hook switched off every download goes on', async () => {
    client.setSwitch(false);
    try {
        const before = client.received().length;
        await click(run, origin, '#zip2');
        await h.waitFor('second.zip', () => completed(run, ['second.zip']));
        assert.equal(client.received().length, before);
        assert.ok(h.filesIn(run.downloads).includes('second.zip'));
    } finally {
        client.setSwitch(true);
    }
});

test('the menu item hands over a link, the link around an image, else the image', async () => {
    const before = client.received().length;
    const pageUrl = `${origin}/page.html`;
    const clicks = [
        { menuItemId: 'vontara-download-with', editable: false, frameId: 0, pageUrl, linkUrl: `${origin}/files/menu.zip` },
        { menuItemId: 'vontara-download-with', editable: false, frameId: 0, pageUrl, mediaType: 'image',
          srcUrl: `${origin}/pictures/p.png`, linkUrl: `${origin}/files/linked.zip` },
        { menuItemId: 'vontara-download-with', editable: false, frameId: 0, pageUrl, mediaType: 'image',
          srcUrl: `${origin}/pictures/alone.png` },
    ];
    for (const info of clicks) await run.worker.evaluate((i) => onMenuClicked(i), info);
    await h.waitFor('three links', () => client.received().length >= before + 3);
    await h.sleep(300);
    const received = client.received().slice(before);
    assert.deepEqual(received.map((r) => r.text).sort(), [
        `lumbrel://url:${origin}/files/linked.zip`, `lumbrel://url:${origin}/files/menu.zip`,
        `lumbrel://url:${origin}/pictures/alone.png`].sort());
    for (const r of received) assert.deepEqual(r.args, [r.text]);
});

test('a host that does not answer within 2 s leaves the download to the browser, without a notice', async () => {
    const silent = await launch('chromium-silent-host', (folder) => {
        const script = path.join(folder, 'silent-host.sh');
        // Reads every request and answers none, its output left open (the shell
        // keeps it); ends when the browser lets go.
        fs.writeFileSync(script, '#!/bin/sh\ncat >/dev/null\n', { mode: 0o755 });
        return JSON.stringify({ name: h.hostName, description: 'silent', path: script, type: 'stdio',
            allowed_origins: [`chrome-extension://${extensionId}/`] });
    });
    try {
        const started = Date.now();
        await click(silent, origin, '#zip');
        await h.waitFor('pack.zip', () => completed(silent, ['pack.zip']));
        assert.ok(Date.now() - started >= 1900, 'held while the host might still answer');
        assert.deepEqual(h.filesIn(silent.downloads), ['pack.zip']);
        assert.deepEqual(await notifications(silent), {});
    } finally {
        await close(silent);
    }
});

test('without a host downloads go on and the user is told once, and at each use of the menu', async () => {
    const lone = await launch('chromium-no-host', null);
    try {
        await click(lone, origin, '#zip');
        await h.waitFor('pack.zip', () => completed(lone, ['pack.zip']));
        const shown = await h.waitFor('the notice', async () => {
            const all = await notifications(lone);
            return Object.keys(all).length > 0 && all;
        });
        assert.deepEqual(Object.keys(shown), ['vontara-not-installed']);
        await lone.worker.evaluate(() => chrome.notifications.clear('vontara-not-installed'));

        await click(lone, origin, '#zip2');
        await h.waitFor('second.zip', () => completed(lone, ['second.zip']));
        await h.sleep(500);
        assert.deepEqual(await notifications(lone), {}, 'once per session for downloads');

        const info = { menuItemId: 'vontara-download-with', editable: false, frameId: 0, linkUrl: `${origin}/files/a.zip` };
        await lone.worker.evaluate((i) => onMenuClicked(i), info);
        await lone.worker.evaluate((i) => onMenuClicked(i), info);
        const menu = await notifications(lone);
        assert.equal(Object.keys(menu).length, 2, 'one for each use of the menu');
        assert.deepEqual(h.filesIn(lone.downloads), ['pack.zip', 'second.zip']);
    } finally {
        await close(lone);
    }
});
