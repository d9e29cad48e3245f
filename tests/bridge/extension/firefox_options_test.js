// The user's options in headless Firefox ESR, with the add-on allowed in
// private windows and the real KemraBridge.exe under Wine as its host: the
// sites left alone, the minimum size and the private windows' opt-in each
// decide where a download ends.
'use strict';

const test = require('node:test');
const crypto = require('node:crypto');
const fs = require('node:fs');
const path = require('node:path');
const puppeteer = require('puppeteer-core');
const h = require('./harness.js');

const addOnId = h.manifest.browser_specific_settings.gecko.id;

// The extension plus an empty web-accessible page of its own, from which the
// test reaches the extension's APIs (as in the extension test); the options
// page made web-accessible too, so that a tab can be sent there.
function extensionWithHarnessPage(folder) {
    const copy = path.join(folder, 'extension');
    fs.cpSync(h.extensionDir, copy, { recursive: true });
    fs.writeFileSync(path.join(copy, 'harness.html'), '<!DOCTYPE html><title>harness</title>\n');
    const manifest = JSON.parse(fs.readFileSync(path.join(copy, 'manifest.json'), 'utf8'));
    manifest.web_accessible_resources = [{ resources: ['harness.html', 'options.html'], matches: ['<all_urls>'] }];
    fs.writeFileSync(path.join(copy, 'manifest.json'), JSON.stringify(manifest));
    return copy;
}

// As in the refusals test: "Run in Private Windows: Allow" written into the
// profile before the start.
function profileAllowingPrivateWindows(home) {
    const profile = path.join(home, 'profile');
    fs.mkdirSync(profile);
    fs.writeFileSync(path.join(profile, 'extension-preferences.json'), JSON.stringify({
        [addOnId]: { permissions: ['internal:privateBrowsingAllowed'], origins: [] },
    }));
    return profile;
}

async function launch(name, origin) {
    const home = h.scratch(name);
    const downloads = path.join(home, 'downloads');
    fs.mkdirSync(downloads);
    const hosts = path.join(home, '.mozilla', 'native-messaging-hosts');
    fs.mkdirSync(hosts, { recursive: true });
    fs.writeFileSync(path.join(hosts, `${h.hostName}.json`), h.hostManifest(home, { allowed_extensions: [addOnId] }));
    const uuid = crypto.randomUUID();
    const browser = await puppeteer.launch({
        browser: 'firefox', executablePath: '/usr/bin/firefox-esr', headless: true,
        userDataDir: profileAllowingPrivateWindows(home),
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
    try {
        await browser.installExtension(extensionWithHarnessPage(home));
        const harness = await browser.newPage();
        await harness.goto(`${origin}/page.html`, { waitUntil: 'load' });
        await harness.evaluate((url) => { location.href = url; }, `moz-extension://${uuid}/harness.html`);
        await h.waitFor('the harness page', () => harness.evaluate(() => location.protocol === 'moz-extension:' &&
            document.readyState === 'complete' && typeof browser !== 'undefined').catch(() => false));
        if (!(await harness.evaluate(() => browser.extension.isAllowedIncognitoAccess()))) {
            throw new Error('not allowed in private windows');
        }
        return { browser, harness, home, downloads, uuid };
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

const session = new h.Session({
    launch: (origin) => launch('firefox-options', origin),
    close,
    downloadList: (run) => run.harness.evaluate(() => browser.downloads.search({})),
    hello: (run) => run.harness.evaluate(async (r) =>
        JSON.parse(JSON.stringify(await (await browser.runtime.getBackgroundPage()).ask(r))), { type: 'hello' }),
});

const setOptions = (run, value) => run.harness.evaluate((k, v) => browser.storage.local.set({ [k]: v }), h.optionsKey, value);
const clearOptions = (run) => run.harness.evaluate((k) => browser.storage.local.remove(k), h.optionsKey);
const storedOptions = (run) => run.harness.evaluate(async (k) => (await browser.storage.local.get(k))[k], h.optionsKey);

// WebDriver BiDi does not navigate to moz-extension: pages; a web page's
// script does.
async function openOptionsPage(run, origin) {
    const tab = await run.browser.newPage();
    await tab.goto(`${origin}/page.html`, { waitUntil: 'load' });
    await tab.evaluate((url) => { location.href = url; }, `moz-extension://${run.uuid}/options.html`);
    await h.waitFor('the options page', () => tab.evaluate(() => location.protocol === 'moz-extension:').catch(() => false));
    return tab;
}

test('the options page saves the form as the background reads it, and shows it again', () =>
    h.expectOptionsPageSaves(session, (run) => openOptionsPage(run, session.origin), storedOptions, clearOptions));

test('a download from a listed site, by its address or its page, stays with the browser', () =>
    h.expectListedSitesKept(session, setOptions));

test('a download known to be smaller than the minimum stays with the browser', () =>
    h.expectSmallDownloadKept(session, setOptions));

test('a private window\'s download goes to the client only when opted in', () =>
    h.expectPrivateDownloadOptedIn(session, setOptions,
        (run, urls, incognito) => run.harness.evaluate((u, i) => browser.windows.create({ incognito: i, url: u }).then(() => {}),
            urls, incognito),
        true));
