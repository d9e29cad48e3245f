// The extension's own controls in headless Firefox ESR, with the real host
// under Wine: the popup (its real page, opened in a tab: WebDriver BiDi does
// not navigate to an extension's page, but a web page may go to one that is
// web-accessible, which the test's copy of the extension makes it), the
// badge, the commands (called as the command event calls them) and "let the
// next download through".
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const crypto = require('node:crypto');
const fs = require('node:fs');
const path = require('node:path');
const puppeteer = require('puppeteer-core');
const h = require('./harness.js');

const addOnId = h.manifest.browser_specific_settings.gecko.id;

// The extension with its popup and an empty page of the test's own made
// web-accessible.
function extensionWithReachablePages(folder) {
    const copy = path.join(folder, 'extension');
    fs.cpSync(h.extensionDir, copy, { recursive: true });
    fs.writeFileSync(path.join(copy, 'harness.html'), '<!DOCTYPE html><title>harness</title>\n');
    const manifest = JSON.parse(fs.readFileSync(path.join(copy, 'manifest.json'), 'utf8'));
    manifest.web_accessible_resources = [{ resources: ['harness.html', 'popup.html'], matches: ['<all_urls>'] }];
    fs.writeFileSync(path.join(copy, 'manifest.json'), JSON.stringify(manifest));
    return copy;
}

// A tab on one of the extension's pages, reached from the test page.
async function openExtensionPage(run, file, origin) {
    const tab = await run.browser.newPage();
    await tab.goto(`${origin}/page.html`, { waitUntil: 'load' });
    await tab.evaluate((url) => { location.href = url; }, `moz-extension://${run.uuid}/${file}`);
    // The driver does not see this navigation end: ask the document instead.
    await h.waitFor(file, () => tab.evaluate(() => location.protocol === 'moz-extension:' &&
        document.readyState === 'complete' && typeof browser !== 'undefined').catch(() => false));
    return tab;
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
            'browser.safebrowsing.downloads.enabled': false,
            'browser.safebrowsing.downloads.remote.enabled': false,
        },
    });
    const run = { browser, home, downloads, uuid };
    try {
        await browser.installExtension(extensionWithReachablePages(home));
        run.harness = await openExtensionPage(run, 'harness.html', origin);
        await run.harness.evaluate(() => {
            window.closedNotices = [];
            browser.notifications.onClosed.addListener((id) => window.closedNotices.push(id));
        });
        return run;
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

const inBackground = (run, name, argument) => run.harness.evaluate(async (n, a) =>
    JSON.parse(JSON.stringify(await (await browser.runtime.getBackgroundPage())[n](a)) ?? 'null'), name, argument);

const session = new h.Session({
    launch: (origin) => launch('firefox-controls', true, origin), close,
    downloadList: (run) => run.harness.evaluate(() => browser.downloads.search({})),
    hello: (run) => inBackground(run, 'ask', { type: 'hello' }),
});

const clickMenu = (info) => inBackground(session.run, 'onMenuClicked', info);
const badge = (run) => run.harness.evaluate(() => browser.action.getBadgeText({}));
const command = (run, name) => inBackground(run, 'onCommand', name);
// Headless Firefox closes each notification at once: onClosed tells it was shown.
const notices = (run) => run.harness.evaluate(() => window.closedNotices);
const openPopup = (run) => openExtensionPage(run, 'popup.html', session.origin);

test('the commands are registered with their shortcuts and texts, the button with its popup', async () => {
    const commands = await session.run.harness.evaluate(() => browser.commands.getAll());
    const byName = Object.fromEntries(commands.map((c) => [c.name, { shortcut: c.shortcut, description: c.description }]));
    assert.deepEqual(byName['toggle-capture'],
        { shortcut: 'Alt+Shift+V', description: h.englishText('command_toggle_capture') });
    assert.deepEqual(byName['let-next-through'],
        { shortcut: 'Alt+Shift+L', description: h.englishText('command_let_next_through') });
    assert.equal(await session.run.harness.evaluate(() => browser.action.getPopup({})),
        `moz-extension://${session.run.uuid}/popup.html`);
    assert.equal(await badge(session.run), '', 'no badge while capture is on');
});

test('the popup shows the switch on, the host\'s version and the options link', async () => {
    await session.answeredHello();
    const page = await openPopup(session.run);
    try {
        assert.deepEqual(await h.popupView(page), {
            switchShown: true, checked: true, label: h.englishText('popup_capture_here'),
            host: h.englishText('popup_host_answers', h.manifest.version), clientOff: null,
            options: h.englishText('popup_options'),
        });
    } finally {
        await page.close();
    }
});

const switches = [
    ['the popup\'s switch', 'popup', async () => {
        const page = await openPopup(session.run);
        try {
            await h.popupView(page);
            await h.pressPopupSwitch(page);
        } finally {
            await page.close();
        }
    }],
    ['the command', 'command', () => command(session.run, 'toggle-capture')],
];
for (const [way, name, flip] of switches) {
    test(`${way} leaves a listed download with the browser but not the menu's link, and switched back the next is` +
        ' captured', () =>
        h.expectSwitchedOffAndBack(session, name, { switchOff: flip, switchOn: flip, badge, clickMenu }));
}

test('the popup offers no switch while the client\'s own switch is off, and says so', () => session.withHookOff(async () => {
    const page = await openPopup(session.run);
    try {
        const view = await h.popupView(page);
        assert.equal(view.switchShown, false);
        assert.equal(view.clientOff, h.englishText('popup_client_off'));
    } finally {
        await page.close();
    }
}));

test('"let the next download through" lets exactly one of downloads started together through, and says so', async () => {
    const before = (await notices(session.run)).length;
    await h.expectOneLetThrough(session, () => command(session.run, 'let-next-through'));
    assert.ok((await notices(session.run)).slice(before).includes('vontara-controls'), 'the notice');
});

// Many downloads asking at the same moment, as the download events do:
// each reads the stored state before any has removed it, unless they take
// turns. (Firefox's download events for downloads started together come
// further apart than in Chromium.)
test('of many asking at once exactly one takes "let the next download through"', async () => {
    const taken = await session.run.harness.evaluate(async () => {
        const background = await browser.runtime.getBackgroundPage();
        await background.letNextThrough();
        return JSON.parse(JSON.stringify(await background.Promise.all(
            Array.from({ length: 8 }, () => background.takesLetThrough()))));
    });
    assert.equal(taken.filter((t) => t === true).length, 1, JSON.stringify(taken));
});

test('without a host the popup says Vontara is not installed and still offers the switch', async () => {
    const lone = await launch('firefox-controls-no-host', false, session.origin);
    try {
        const page = await openPopup(lone);
        const view = await h.popupView(page);
        assert.equal(view.host, h.englishText('popup_host_absent'));
        assert.equal(view.switchShown, true);
    } finally {
        await close(lone);
    }
});
