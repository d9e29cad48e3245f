// The same extension in the system's headless Firefox ESR (WebDriver BiDi,
// installed as a temporary add-on), with the real KemraBridge.exe under Wine
// as its native host, found through $HOME/.mozilla/native-messaging-hosts.
// Firefox cannot hold a download while the host decides: a captured one is
// cancelled or, when already complete, its file removed, and then erased.
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const crypto = require('node:crypto');
const fs = require('node:fs');
const path = require('node:path');
const puppeteer = require('puppeteer-core');
const h = require('./harness.js');

const addOnId = h.manifest.browser_specific_settings.gecko.id;

// The extension as it stands plus one empty page of its own, from which the
// test reaches the extension's APIs and its background script. WebDriver
// BiDi refuses to navigate to an extension's page, but a web page may go
// there when the page is web-accessible.
function extensionWithHarnessPage(folder) {
    const copy = path.join(folder, 'extension');
    fs.cpSync(h.extensionDir, copy, { recursive: true });
    fs.writeFileSync(path.join(copy, 'harness.html'), '<!DOCTYPE html><title>harness</title>\n');
    const manifest = JSON.parse(fs.readFileSync(path.join(copy, 'manifest.json'), 'utf8'));
    manifest.web_accessible_resources = [{ resources: ['harness.html'], matches: ['<all_urls>'] }];
    fs.writeFileSync(path.join(copy, 'manifest.json'), JSON.stringify(manifest));
    return copy;
}

async function openHarness(browser, uuid, origin) {
    const harness = await browser.newPage();
    await harness.goto(`${origin}/page.html`, { waitUntil: 'load' });
    await harness.evaluate((url) => { location.href = url; }, `moz-extension://${uuid}/harness.html`);
    // The driver does not see this navigation end: ask the document instead.
    await h.waitFor('the harness page', () => harness.evaluate(() => location.protocol === 'moz-extension:' &&
        document.readyState === 'complete' && typeof browser !== 'undefined').catch(() => false));
    await harness.evaluate(() => {
        window.closedNotices = [];
        browser.notifications.onClosed.addListener((id) => window.closedNotices.push(id));
    });
    return harness;
}

async function launch(name, withHost, origin) {
    const home = h.scratch(name);
    const downloads = path.join(home, 'downloads');
    fs.mkdirSync(downloads);
    if (withHost) {
        const hosts = path.join(home, '.mozilla', 'native-messaging-hosts');
        fs.mkdirSync(hosts, { recursive: true });
        fs.writeFileSync(path.join(hosts, `${h.hostName}.json`), h.hostManifest(home, { allowed_extensions: [addOnId] }));
    }
    const uuid = crypto.randomUUID();
    const browser = await puppeteer.launch({
        browser: 'firefox', executablePath: '/usr/bin/firefox-esr', headless: true,
        env: { ...process.env, HOME: home, DISPLAY: '' },
        extraPrefsFirefox: {
            'extensions.webextensions.uuids': JSON.stringify({ [addOnId]: uuid }),
            'browser.download.dir': downloads,
            'browser.download.folderList': 2,
            'browser.download.useDownloadDir': true,
            'browser.download.start_downloads_in_tmp_dir': false,
            'browser.download.always_ask_before_handling_new_types': false,
            'browser.download.alwaysOpenPanel': false,
            'browser.download.manager.showWhenStarting': false,
            'browser.helperApps.neverAsk.saveToDisk': 'application/zip,application/octet-stream,text/plain',
            // Download checks would ask a server beyond the loopback address.
            'browser.safebrowsing.downloads.enabled': false,
            'browser.safebrowsing.downloads.remote.enabled': false,
        },
    });
    try {
        const installed = await browser.installExtension(extensionWithHarnessPage(home));
        const harness = await openHarness(browser, uuid, origin);
        return { browser, harness, home, downloads, installed };
    } catch (e) {
        await browser.close();
        throw e;
    }
}

async function close(run) {
    if (!run) return;
    await run.browser.close();
    fs.rmSync(run.home, { recursive: true, force: true });
}

// The extension's background script, reached from the harness page.
const askHost = (run, request) => run.harness.evaluate(async (r) =>
    JSON.parse(JSON.stringify(await (await browser.runtime.getBackgroundPage()).ask(r))), request);
const clickMenu = (run, info) => run.harness.evaluate(async (i) => {
    await (await browser.runtime.getBackgroundPage()).onMenuClicked(i);
}, info);
const downloadList = (run) => run.harness.evaluate(() => browser.downloads.search({}));
// Headless Firefox has no notification service: a notification is closed as
// soon as it is created, and onClosed is what tells that it was shown.
const notices = (run) => run.harness.evaluate(() => window.closedNotices);

const session = new h.Session({
    launch: (origin) => launch('firefox', true, origin), close, downloadList,
    hello: (run) => askHost(run, { type: 'hello' }),
});

test('the add-on is installed under its id and the host answers it', async () => {
    assert.equal(session.run.installed, addOnId);
    const hello = await session.answeredHello();
    assert.deepEqual(hello, { version: h.manifest.version, enabled: true });
});

test('listed downloads are handed over, removed and erased; the others download', async () => {
    await session.downloadListedAndOthers();
    // The host answers after Firefox has started or finished the file.
    await h.waitFor('the captured entries erased', async () => (await downloadList(session.run)).length === 2);
    await h.sleep(500);
    await session.expectListedHandedOverAndOthersDownloaded();
});

test('with the hook switched off every download goes on', () => session.withHookOff(async () => {
    const { client, run } = session;
    const before = client.received().length;
    await session.click(run, '#zip2');
    await h.waitFor('second.zip', () => session.completed(run, ['second.zip']));
    await h.sleep(1500);  // longer than the host takes to answer
    assert.equal(client.received().length, before);
    assert.ok(h.filesIn(run.downloads).includes('second.zip'));
    assert.ok(await session.completed(run, ['second.zip']), 'still in the list');
}));

test('the menu item hands over a link, the link around an image, else the image', async () => {
    await session.answeredHello();
    const before = session.client.received().length;
    // Firefox's OnClickData for the menu of a link and of an image inside a link.
    const clicks = session.menuClicks({
        every: { modifiers: [], button: 0 }, link: { linkText: 'menu' }, linkedImage: { linkText: '' },
    });
    for (const info of clicks) await clickMenu(session.run, info);
    await session.expectMenuLinks(before);
});

test('without a host downloads go on and the user is told once, and at each use of the menu', async () => {
    const lone = await launch('firefox-no-host', false, session.origin);
    try {
        await session.click(lone, '#zip');
        await h.waitFor('pack.zip', () => session.completed(lone, ['pack.zip']));
        await h.waitFor('the notice', async () => (await notices(lone)).length > 0);

        await session.click(lone, '#zip2');
        await h.waitFor('second.zip', () => session.completed(lone, ['second.zip']));
        await h.sleep(500);
        assert.deepEqual(await notices(lone), ['vontara-not-installed'], 'once per session for downloads');

        const info = h.menuClick({ linkUrl: `${session.origin}/files/a.zip` });
        await clickMenu(lone, info);
        await clickMenu(lone, info);
        await h.waitFor('a notice for each use of the menu', async () => (await notices(lone)).length === 3);
        assert.deepEqual(h.filesIn(lone.downloads), ['pack.zip', 'second.zip']);
    } finally {
        await close(lone);
    }
});
