// The user's options in headless Chromium, with the extension allowed in
// incognito windows and the real KemraBridge.exe under Wine as its host:
// the options page saves what the background reads, and the sites left
// alone, the minimum size and the incognito opt-in each decide where a
// download ends.
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const puppeteer = require('puppeteer-core');
const h = require('./harness.js');

const extensionId = h.chromiumExtensionId();
const messages = JSON.parse(fs.readFileSync(path.join(h.extensionDir, '_locales', 'en', 'messages.json'), 'utf8'));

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

test('the options page saves the form as the background reads it, and shows it again', async () => {
    const { run } = session;
    await clearOptions(run);
    const tab = await run.browser.newPage();
    await tab.setViewport({ width: 640, height: 640 });
    await tab.goto(`chrome-extension://${extensionId}/options.html`, { waitUntil: 'load' });
    await h.waitFor('the options', () => tab.evaluate(() => document.getElementById('minimum').value === '0'));
    assert.equal(await tab.$eval('h1', (e) => e.textContent), messages.options_title.message);
    assert.equal(await tab.$eval('label[for=private]', (e) => e.textContent), messages.options_private_label.message);
    assert.equal(await tab.$eval('#private', (e) => e.checked), false, 'private windows off by default');
    if (process.env.VONTARA_OPTIONS_SCREENSHOT) await tab.screenshot({ path: process.env.VONTARA_OPTIONS_SCREENSHOT });

    await tab.type('#sites', 'Downloads.Example.COM.\nhttps://bücher.de/shop\n*\n*.example.org\n');
    await tab.click('#minimum', { clickCount: 3 });
    await tab.type('#minimum', '1.5');
    await tab.select('#unit', 'MB');
    await tab.click('#private');
    await tab.click('button[type=submit]');
    await h.waitFor('saved', () => tab.$eval('#status', (e) => e.textContent !== ''));
    assert.deepEqual(await storedOptions(run),
        { sites: ['downloads.example.com', 'xn--bcher-kva.de', 'example.org'], minimumBytes: 1572864, capturePrivate: true });
    assert.match(await tab.$eval('#status', (e) => e.textContent), /left out: \*$/);

    // A minimum that is not a size saves nothing and says so.
    await tab.click('#minimum', { clickCount: 3 });
    await tab.type('#minimum', '-3');
    await tab.click('button[type=submit]');
    await h.waitFor('refused', () => tab.$eval('#status', (e) => e.classList.contains('problem') && e.textContent.includes('KB')));
    assert.equal(await tab.$eval('#minimum', (e) => e.getAttribute('aria-invalid')), 'true');
    assert.equal((await storedOptions(run)).minimumBytes, 1572864);

    await tab.reload({ waitUntil: 'load' });
    await h.waitFor('the saved options', () => tab.$eval('#sites', (e) => e.value !== ''));
    assert.deepEqual(await tab.evaluate(() => ['sites', 'minimum', 'unit'].map((id) => document.getElementById(id).value)),
        ['downloads.example.com\nxn--bcher-kva.de\nexample.org', '1536', 'KB']);
    assert.equal(await tab.$eval('#private', (e) => e.checked), true);
    await tab.close();
    await clearOptions(run);
});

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
