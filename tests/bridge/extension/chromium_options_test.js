// The user's options in headless Chromium, with the extension allowed in
// incognito windows and the real KemraBridge.exe under Wine as its host:
// the options page saves what the background reads, and the sites left
// alone, the minimum size and the incognito opt-in each decide where a
// download ends.
'use strict';

const test = require('node:test');
const fs = require('node:fs');
const path = require('node:path');
const puppeteer = require('puppeteer-core');
const h = require('./harness.js');

const extensionId = h.chromiumExtensionId();

// As the refusals test's run: the extension loaded through the DevTools call
// that can allow it in incognito.
async function launch(name) {
    const profile = h.scratch(name);
    const downloads = path.join(profile, 'downloads');
    fs.mkdirSync(path.join(profile, 'Default'), { recursive: true });
    fs.mkdirSync(downloads);
    fs.writeFileSync(path.join(profile, 'Default', 'Preferences'), JSON.stringify({
        download: { default_directory: downloads, prompt_for_download: false, directory_upgrade: true },
        profile: { default_content_setting_values: { automatic_downloads: 1 } },
        safebrowsing: { enabled: false },
    }));
    fs.mkdirSync(path.join(profile, 'NativeMessagingHosts'));
    fs.writeFileSync(path.join(profile, 'NativeMessagingHosts', `${h.hostName}.json`),
        h.hostManifest(profile, { allowed_origins: [`chrome-extension://${extensionId}/`] }));
    const args = ['--disable-gpu', '--no-first-run', '--disable-background-networking', '--disable-component-update',
        '--disable-sync', '--disable-features=DownloadBubble,DownloadBubbleV2', '--lang=en-US'];
    if (process.getuid?.() === 0) args.push('--no-sandbox');
    const browser = await puppeteer.launch({
        executablePath: '/usr/bin/chromium', headless: true, pipe: true, userDataDir: profile,
        enableExtensions: true, args, env: { ...process.env, DISPLAY: '' },
    });
    try {
        const cdp = await browser.target().createCDPSession();
        await cdp.send('Extensions.loadUnpacked', { path: path.resolve(h.extensionDir), enableInIncognito: true });
        const target = await browser.waitForTarget((t) => t.type() === 'service_worker' && t.url().startsWith('chrome-extension://'));
        const worker = await target.worker();
        await h.waitFor('the background script', () => worker.evaluate(() => typeof ask === 'function').catch(() => false));
        return { browser, worker, profile, downloads };
    } catch (e) {
        await browser.close();
        throw e;
    }
}

async function close(run) {
    if (!run) return;
    await run.browser.close();
    fs.rmSync(run.profile, { recursive: true, force: true });
}

const session = new h.Session({
    launch: () => launch('chromium-options'),
    close,
    downloadList: (run) => run.worker.evaluate(() => chrome.downloads.search({})),
    hello: (run) => run.worker.evaluate(() => ask({ type: 'hello' })),
});

const setOptions = (run, value) => run.worker.evaluate((k, v) => chrome.storage.local.set({ [k]: v }), h.optionsKey, value);
const clearOptions = (run) => run.worker.evaluate((k) => chrome.storage.local.remove(k), h.optionsKey);
const storedOptions = (run) => run.worker.evaluate(async (k) => (await chrome.storage.local.get(k))[k], h.optionsKey);

test('the options page saves the form as the background reads it, and shows it again', () =>
    h.expectOptionsPageSaves(session, async (run) => {
        const tab = await run.browser.newPage();
        await tab.goto(`chrome-extension://${extensionId}/options.html`, { waitUntil: 'load' });
        return tab;
    }, storedOptions, clearOptions));

test('a download from a listed site, by its address or its page, stays with the browser', () =>
    h.expectListedSitesKept(session, setOptions));

test('a download known to be smaller than the minimum stays with the browser', () =>
    h.expectSmallDownloadKept(session, setOptions));

// Headless Chromium cancels an incognito window's download itself, so only
// the list shows that the extension left it alone.
test('an incognito window\'s download goes to the client only when opted in', () =>
    h.expectPrivateDownloadOptedIn(session, setOptions,
        (run, urls, incognito) => run.worker.evaluate((u, i) => chrome.windows.create({ incognito: i, url: u }).then(() => {}),
            urls, incognito),
        false));
