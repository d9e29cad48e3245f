// What the extension leaves with the browser in headless Chromium, with the
// extension allowed in incognito windows and the real KemraBridge.exe under
// Wine as its host: a download from an incognito window, and the menu's links
// that the host refuses, each refusal told in a notice of its own.
'use strict';

const test = require('node:test');
const fs = require('node:fs');
const path = require('node:path');
const puppeteer = require('puppeteer-core');
const h = require('./harness.js');

const extensionId = h.chromiumExtensionId();

// As the extension test's profile, but the extension is loaded through the
// DevTools call that can allow it in incognito, as the user's "Allow in
// Incognito" switch on chrome://extensions does.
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
        '--disable-sync', '--disable-features=DownloadBubble,DownloadBubbleV2'];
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
        if (!(await worker.evaluate(() => chrome.extension.isAllowedIncognitoAccess()))) throw new Error('not allowed in incognito');
        // Every notice's message, as the extension creates it.
        await worker.evaluate(() => {
            globalThis.noticesMade = [];
            const create = chrome.notifications.create.bind(chrome.notifications);
            chrome.notifications.create = (...a) => { noticesMade.push(a[a.length - 1].message); return create(...a); };
        });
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
    launch: () => launch('chromium-refusals'),
    close,
    downloadList: (run) => run.worker.evaluate(() => chrome.downloads.search({})),
    hello: (run) => run.worker.evaluate(() => ask({ type: 'hello' })),
});

// Headless Chromium cancels an incognito window's download itself (as
// USER_CANCELED, also without any extension), so only the list can show that
// the extension left it alone.
test('a listed download from an incognito window stays with the browser', () => h.expectPrivateDownloadKept(session,
    (run, urls, incognito) => run.worker.evaluate((u, i) => chrome.windows.create({ incognito: i, url: u }).then(() => {}),
        urls, incognito),
    false));

test('a link the host refuses is told in a notice at each use; an incognito tab\'s link is handed over', () =>
    h.expectRefusedLinksTold(session,
        (run, info, tab) => run.worker.evaluate((i, t) => onMenuClicked(i, t), info, tab),
        (run) => run.worker.evaluate(() => noticesMade)));
