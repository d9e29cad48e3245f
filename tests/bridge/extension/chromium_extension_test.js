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
const b = require('./browsers.js');
const h = require('./harness.js');

const extensionId = h.chromiumExtensionId();

// The browser's download list, as the extension sees it.
const { downloadList } = b.chromiumSteps;
const notifications = (run) => run.worker.evaluate(() => chrome.notifications.getAll());

const session = new h.Session({ ...b.chromiumSteps, launch: () => b.launchChromium('chromium') });

test('the extension asks for its five permissions only, has the ID that the host accepts, and the host answers it', async () => {
    assert.deepEqual([...h.manifest.permissions].sort(), ['contextMenus', 'downloads', 'nativeMessaging', 'notifications', 'storage']);
    for (const key of ['host_permissions', 'optional_permissions', 'optional_host_permissions', 'content_scripts']) {
        assert.equal(h.manifest[key], undefined, key);
    }
    const { run } = session;
    assert.equal(run.workerUrl, `chrome-extension://${extensionId}/background.js`);
    const hello = await session.answeredHello(run);
    assert.deepEqual(hello, { version: h.manifest.version, enabled: true });
});

test('listed downloads are handed over, cancelled and erased; the others download', async () => {
    await session.downloadListedAndOthers();
    await h.sleep(500);
    const items = await session.expectListedHandedOverAndOthersDownloaded();
    assert.ok(items.find((i) => i.url.startsWith('blob:')), 'the blob download stays in the list');
});

test('with the hook switched off every download goes on', () => session.withHookOff(async () => {
    const { client, run } = session;
    const before = client.received().length;
    await session.click(run, '#zip2');
    await h.waitFor('second.zip', () => session.completed(run, ['second.zip']));
    assert.equal(client.received().length, before);
    assert.ok(h.filesIn(run.downloads).includes('second.zip'));
}));

test('the menu item hands over a link, the link around an image, else the image', async () => {
    await session.answeredHello();
    const before = session.client.received().length;
    for (const info of session.menuClicks()) await session.run.worker.evaluate((i) => onMenuClicked(i), info);
    await session.expectMenuLinks(before);
});

test('a host that does not answer within 2 s leaves the download to the browser, without a notice', async () => {
    const silent = await b.launchChromium('chromium-silent-host', { host: (folder) => {
        const script = path.join(folder, 'silent-host.sh');
        // Reads every request and answers none, its output left open (the shell
        // keeps it); ends when the browser lets go.
        fs.writeFileSync(script, '#!/bin/sh\ncat >/dev/null\n', { mode: 0o755 });
        return JSON.stringify({ name: h.hostName, description: 'silent', path: script, type: 'stdio',
            ...b.chromiumAllowed });
    } });
    try {
        const started = Date.now();
        await session.click(silent, '#zip');
        await h.waitFor('pack.zip', () => session.completed(silent, ['pack.zip']));
        assert.ok(Date.now() - started >= 1900, 'held while the host might still answer');
        assert.deepEqual(h.filesIn(silent.downloads), ['pack.zip']);
        assert.deepEqual(await notifications(silent), {});
    } finally {
        await b.closeBrowser(silent);
    }
});

test('without a host downloads go on and the user is told once, and at each use of the menu', async () => {
    const lone = await b.launchChromium('chromium-no-host', { host: null });
    try {
        await session.click(lone, '#zip');
        await h.waitFor('pack.zip', () => session.completed(lone, ['pack.zip']));
        const shown = await h.waitFor('the notice', async () => {
            const all = await notifications(lone);
            return Object.keys(all).length > 0 && all;
        });
        assert.deepEqual(Object.keys(shown), ['vontara-not-installed']);
        await lone.worker.evaluate(() => chrome.notifications.clear('vontara-not-installed'));

        await session.click(lone, '#zip2');
        await h.waitFor('second.zip', () => session.completed(lone, ['second.zip']));
        await h.sleep(500);
        assert.deepEqual(await notifications(lone), {}, 'once per session for downloads');

        const info = h.menuClick({ linkUrl: `${session.origin}/files/a.zip` });
        await lone.worker.evaluate((i) => onMenuClicked(i), info);
        await lone.worker.evaluate((i) => onMenuClicked(i), info);
        const menu = await notifications(lone);
        assert.equal(Object.keys(menu).length, 2, 'one for each use of the menu');
        assert.deepEqual(h.filesIn(lone.downloads), ['pack.zip', 'second.zip']);
    } finally {
        await b.closeBrowser(lone);
    }
});
