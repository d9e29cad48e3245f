// The extension in headless Chromium started in German, with the real
// KemraBridge.exe under Wine as its host: the browser's language, the menu
// item with its access key and the notices, as a German user sees them.
'use strict';

const test = require('node:test');
const fs = require('node:fs');
const path = require('node:path');
const puppeteer = require('puppeteer-core');
const h = require('./harness.js');

const extensionId = h.chromiumExtensionId();

// A German browser: the environment gives Chromium on Linux its language;
// --lang is how it is chosen on Windows. Every notice the extension makes is
// recorded in the service worker.
async function launch(name, withHost) {
    const profile = h.scratch(name);
    if (withHost) {
        fs.mkdirSync(path.join(profile, 'NativeMessagingHosts'));
        fs.writeFileSync(path.join(profile, 'NativeMessagingHosts', `${h.hostName}.json`),
            h.hostManifest(profile, { allowed_origins: [`chrome-extension://${extensionId}/`] }));
    }
    const args = ['--disable-gpu', '--no-first-run', '--disable-background-networking', '--disable-component-update',
        '--disable-sync', '--lang=de'];
    if (process.getuid?.() === 0) args.push('--no-sandbox');
    const browser = await puppeteer.launch({
        executablePath: '/usr/bin/chromium', headless: true, pipe: true, userDataDir: profile,
        enableExtensions: [h.extensionDir], args, env: { ...process.env, ...h.germanEnvironment, DISPLAY: '' },
    });
    try {
        const target = await browser.waitForTarget((t) => t.type() === 'service_worker' && t.url().startsWith('chrome-extension://'));
        const worker = await target.worker();
        await h.waitFor('the background script', () => worker.evaluate(() => typeof ask === 'function').catch(() => false));
        await worker.evaluate(() => {
            globalThis.noticesMade = [];
            const create = chrome.notifications.create.bind(chrome.notifications);
            chrome.notifications.create = (...a) => {
                const { title, message } = a[a.length - 1];
                noticesMade.push({ title, message });
                return create(...a);
            };
        });
        return { browser, worker, profile };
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
    launch: () => launch('chromium-german', true),
    close,
    downloadList: (run) => run.worker.evaluate(() => chrome.downloads.search({})),
    hello: (run) => run.worker.evaluate(() => ask({ type: 'hello' })),
    uiLanguage: (run) => run.worker.evaluate(() => chrome.i18n.getUILanguage()),
    manifest: (run) => run.worker.evaluate(() => chrome.runtime.getManifest()),
    // The titles given to contextMenus.create while the extension makes its menu.
    menuTitles: (run) => run.worker.evaluate(async () => {
        const titles = [];
        const create = chrome.contextMenus.create;
        chrome.contextMenus.create = (properties, ...rest) => {
            titles.push(properties.title);
            return create.call(chrome.contextMenus, properties, ...rest);
        };
        try {
            await createMenu();
        } finally {
            chrome.contextMenus.create = create;
        }
        return titles;
    }),
    clickMenu: (run, info) => run.worker.evaluate((i) => onMenuClicked(i), info),
    notices: (run) => run.worker.evaluate(() => noticesMade),
});

test('the browser runs in German and the extension shows its German name and description', () =>
    h.expectGermanBrowser(session));

test('the menu item is German, with its access key', () => h.expectGermanMenuItem(session));

test('a link the host refuses is told in German', () => h.expectGermanRefusals(session));

test('without a host the not-installed notice is German', async () => {
    const lone = await launch('chromium-german-no-host', false);
    try {
        await h.expectGermanNotInstalled(session, lone);
    } finally {
        await close(lone);
    }
});
