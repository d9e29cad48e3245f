// One way to start each browser for the extension's tests: a scratch folder
// with a profile that saves downloads into its own folder without asking,
// the host manifest where the browser looks for it, the extension loaded
// (allowed in private windows when asked), the language, and the extension
// reached (Chromium's service worker, Firefox's harness page) once its
// background script has run. closeBrowser ends either and removes its folder.
//
// The options of launchChromium(name, options) and launchFirefox(name, options):
//   host        the host manifest: omitted, the real host allowed for this
//               extension (harness.js hostManifest); null, none; a function,
//               host(folder) gives the manifest's text
//   private     allowed in private (incognito) windows, checked once started
//   language    'en' (the default) or 'de'
//   extension   the extension's folder (by default the test's EXTENSION_DIR)
//   notices     every notice the extension makes recorded as { title,
//               message }: Chromium's in the worker's noticesMade, Firefox's
//               on the harness page's window.noticesMade
// and for Firefox only:
//   origin      the test page's origin, from which the harness page is reached
//   pages       more of the extension's pages made web-accessible, so that a
//               test can open them (openExtensionPage)
'use strict';

const crypto = require('node:crypto');
const fs = require('node:fs');
const path = require('node:path');
const puppeteer = require('puppeteer-core');
const h = require('./harness.js');

// Who the host manifest lets in. A store's Firefox package has no key, and so
// no Chromium ID.
const chromiumAllowed = h.manifest.key ? { allowed_origins: [`chrome-extension://${h.chromiumExtensionId()}/`] } : null;
const addOnId = h.manifest.browser_specific_settings?.gecko?.id;
const firefoxAllowed = { allowed_extensions: [addOnId] };

// With their language packs (chromium-l10n, firefox-esr-l10n-de) both take
// their language from the environment (see harness.js); --lang is how
// Chromium chooses it on Windows, and on Linux it sets the extensions'
// messages only; Firefox as a user chooses it in the settings.
const languages = {
    en: { environment: {}, chromiumArgs: ['--lang=en-US'], firefoxPrefs: {} },
    de: { environment: h.germanEnvironment, chromiumArgs: ['--lang=de'], firefoxPrefs: { 'intl.locale.requested': 'de' } },
};

function languageOf(options) {
    const language = languages[options.language ?? 'en'];
    if (!language) throw new Error(`no such test language: ${options.language}`);
    return language;
}

// The host option as a function of the folder that gives the manifest's
// text, or null for none.
function hostOf(options, allowed) {
    if (options.host === null) return null;
    return options.host ?? ((folder) => h.hostManifest(folder, allowed));
}

// Ends the browser when a step after its start fails, and rethrows.
async function closingOnFailure(browser, steps) {
    try {
        return await steps();
    } catch (e) {
        await browser.close();
        throw e;
    }
}

// --- Chromium -------------------------------------------------------------------

// A Chromium profile folder that saves downloads into the folder downloads
// without asking (the DevTools download settings would bypass the
// extension's download event), allows a page many downloads, and finds the
// host manifest that host(profile) gives, when given, in its
// NativeMessagingHosts.
function chromiumProfile(profile, downloads, host) {
    fs.mkdirSync(path.join(profile, 'Default'), { recursive: true });
    fs.mkdirSync(downloads, { recursive: true });
    fs.writeFileSync(path.join(profile, 'Default', 'Preferences'), JSON.stringify({
        download: { default_directory: downloads, prompt_for_download: false, directory_upgrade: true },
        profile: { default_content_setting_values: { automatic_downloads: 1 } },
        // Download checks would ask a server beyond the loopback address.
        safebrowsing: { enabled: false },
    }));
    if (host) {
        fs.mkdirSync(path.join(profile, 'NativeMessagingHosts'));
        fs.writeFileSync(path.join(profile, 'NativeMessagingHosts', `${h.hostName}.json`), host(profile));
    }
}

// Chromium's switches; window: in a window for a person rather than headless.
function chromiumArgs({ window = false, language = languages.en } = {}) {
    const args = ['--no-first-run', '--disable-background-networking', '--disable-component-update', '--disable-sync',
        '--disable-features=DownloadBubble,DownloadBubbleV2', ...language.chromiumArgs];
    if (!window) args.push('--disable-gpu');
    // Chromium refuses to run as root inside its sandbox (CI runs as root).
    if (process.getuid?.() === 0) args.push('--no-sandbox');
    return args;
}

// The extension's service worker, once its script has run (the worker may
// be attached before), and its address.
async function chromiumWorker(browser) {
    const target = await browser.waitForTarget((t) => t.type() === 'service_worker' && t.url().startsWith('chrome-extension://'));
    const worker = await target.worker();
    await h.waitFor('the background script', () => worker.evaluate(() => typeof ask === 'function').catch(() => false));
    return { worker, workerUrl: target.url() };
}

// A run of headless Chromium: { browser, worker, workerUrl, profile, downloads }.
async function launchChromium(name, options = {}) {
    const language = languageOf(options);
    const extension = options.extension ?? h.extensionDir;
    const profile = h.scratch(name);
    const downloads = path.join(profile, 'downloads');
    chromiumProfile(profile, downloads, hostOf(options, chromiumAllowed));
    const browser = await puppeteer.launch({
        executablePath: '/usr/bin/chromium', headless: true, pipe: true, userDataDir: profile,
        // Allowed in incognito only when loaded through the DevTools call that
        // can say so, as the user's "Allow in Incognito" switch does.
        enableExtensions: options.private ? true : [extension],
        args: chromiumArgs({ language }), env: { ...process.env, ...language.environment, DISPLAY: '' },
    });
    return closingOnFailure(browser, async () => {
        if (options.private) {
            const cdp = await browser.target().createCDPSession();
            await cdp.send('Extensions.loadUnpacked', { path: path.resolve(extension), enableInIncognito: true });
        }
        const run = { browser, profile, downloads, folder: profile, ...await chromiumWorker(browser) };
        if (options.private && !(await run.worker.evaluate(() => chrome.extension.isAllowedIncognitoAccess()))) {
            throw new Error('not allowed in incognito');
        }
        if (options.notices) {
            await run.worker.evaluate(() => {
                globalThis.noticesMade = [];
                const create = chrome.notifications.create.bind(chrome.notifications);
                chrome.notifications.create = (...a) => {
                    const { title, message } = a[a.length - 1];
                    noticesMade.push({ title, message });
                    return create(...a);
                };
            });
        }
        return run;
    });
}

// --- Firefox ----------------------------------------------------------------------

// A copy of the extension in folder with one empty page of its own, from
// which a test reaches the extension's APIs and its background script, web-
// accessible with the pages named: WebDriver BiDi refuses to navigate to an
// extension's page, but a web page may go there when the page is
// web-accessible.
function extensionWithHarnessPage(extension, folder, pages = []) {
    const copy = path.join(folder, 'extension');
    fs.cpSync(extension, copy, { recursive: true });
    fs.writeFileSync(path.join(copy, 'harness.html'), '<!DOCTYPE html><title>harness</title>\n');
    const copied = JSON.parse(fs.readFileSync(path.join(copy, 'manifest.json'), 'utf8'));
    copied.web_accessible_resources = [{ resources: ['harness.html', ...pages], matches: ['<all_urls>'] }];
    fs.writeFileSync(path.join(copy, 'manifest.json'), JSON.stringify(copied));
    return copy;
}

// A tab on one of the extension's web-accessible pages (file) of the run,
// reached from the test page at origin.
async function openExtensionPage(run, file, origin) {
    const tab = await run.browser.newPage();
    await tab.goto(`${origin}/page.html`, { waitUntil: 'load' });
    await tab.evaluate((url) => { location.href = url; }, `moz-extension://${run.uuid}/${file}`);
    // The driver does not see this navigation end: ask the document instead.
    await h.waitFor(file, () => tab.evaluate(() => location.protocol === 'moz-extension:' &&
        document.readyState === 'complete' && typeof browser !== 'undefined').catch(() => false));
    return tab;
}

// A Firefox profile in home; with private, "Run in Private Windows: Allow"
// of about:addons, which Firefox keeps as the add-on's permission
// internal:privateBrowsingAllowed in extension-preferences.json: written
// before the start, it holds for the temporary add-on installed under that id.
function firefoxProfile(home, allowPrivate) {
    const profile = path.join(home, 'profile');
    fs.mkdirSync(profile);
    if (allowPrivate) {
        fs.writeFileSync(path.join(profile, 'extension-preferences.json'), JSON.stringify({
            [addOnId]: { permissions: ['internal:privateBrowsingAllowed'], origins: [] },
        }));
    }
    return profile;
}

// A run of headless Firefox ESR, the extension installed as a temporary
// add-on under a known uuid and its harness page open: { browser, harness,
// home, downloads, uuid, installed (the add-on's id as installed) }. The host
// manifest is found through $HOME/.mozilla/native-messaging-hosts. Headless
// Firefox closes each notification as soon as it is created: the harness
// page's window.closedNotices lists the ids that onClosed told, that is,
// each notice shown.
async function launchFirefox(name, options = {}) {
    const language = languageOf(options);
    const home = h.scratch(name);
    const downloads = path.join(home, 'downloads');
    fs.mkdirSync(downloads);
    const host = hostOf(options, firefoxAllowed);
    if (host) {
        const hosts = path.join(home, '.mozilla', 'native-messaging-hosts');
        fs.mkdirSync(hosts, { recursive: true });
        fs.writeFileSync(path.join(hosts, `${h.hostName}.json`), host(home));
    }
    const uuid = crypto.randomUUID();
    const browser = await puppeteer.launch({
        browser: 'firefox', executablePath: '/usr/bin/firefox-esr', headless: true,
        userDataDir: firefoxProfile(home, options.private),
        env: { ...process.env, ...language.environment, HOME: home, DISPLAY: '' },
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
            ...language.firefoxPrefs,
        },
    });
    return closingOnFailure(browser, async () => {
        const run = { browser, home, downloads, uuid, folder: home };
        run.installed = await browser.installExtension(
            extensionWithHarnessPage(options.extension ?? h.extensionDir, home, options.pages));
        run.harness = await openExtensionPage(run, 'harness.html', options.origin);
        await run.harness.evaluate(() => {
            window.closedNotices = [];
            browser.notifications.onClosed.addListener((id) => window.closedNotices.push(id));
        });
        if (options.private && !(await run.harness.evaluate(() => browser.extension.isAllowedIncognitoAccess()))) {
            throw new Error('not allowed in private windows');
        }
        if (options.notices) {
            await run.harness.evaluate(async () => {
                const notifications = (await browser.runtime.getBackgroundPage()).browser.notifications;
                window.noticesMade = [];
                const create = notifications.create.bind(notifications);
                notifications.create = (...a) => {
                    const { title, message } = a[a.length - 1];
                    window.noticesMade.push({ title, message });
                    return create(...a);
                };
            });
        }
        return run;
    });
}

// A function of the extension's background script called with the
// arguments from the harness page, its result as JSON gives it.
function inBackground(run, name, ...args) {
    return run.harness.evaluate(async (n, a) =>
        JSON.parse(JSON.stringify(await (await browser.runtime.getBackgroundPage())[n](...a)) ?? 'null'), name, args);
}

// What a Session (harness.js) asks of each browser's run besides its launch:
// close(run), downloadList(run), the downloads as the extension sees them,
// and hello(run), the host's answer to the extension's hello.
const chromiumSteps = {
    close: closeBrowser,
    downloadList: (run) => run.worker.evaluate(() => chrome.downloads.search({})),
    hello: (run) => run.worker.evaluate(() => ask({ type: 'hello' })),
};
const firefoxSteps = {
    close: closeBrowser,
    downloadList: (run) => run.harness.evaluate(() => browser.downloads.search({})),
    hello: (run) => inBackground(run, 'ask', { type: 'hello' }),
};

// --- either -----------------------------------------------------------------------

// Ends a run of either browser (none when it did not start) and removes its folder.
async function closeBrowser(run) {
    if (!run) return;
    await run.browser.close();
    fs.rmSync(run.folder, { recursive: true, force: true });
}

module.exports = {
    chromiumAllowed, firefoxAllowed, addOnId,
    chromiumProfile, chromiumArgs, chromiumWorker, launchChromium, chromiumSteps,
    openExtensionPage, launchFirefox, inBackground, firefoxSteps,
    closeBrowser,
};
