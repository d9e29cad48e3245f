// The extension in headless Chromium started in German, with the real
// KemraBridge.exe under Wine as its host: the browser's language, the menu
// item with its access key and the notices, as a German user sees them.
'use strict';

const test = require('node:test');
const b = require('./browsers.js');
const h = require('./harness.js');

// A German browser (see browsers.js), every notice the extension makes
// recorded in the service worker.
const german = { language: 'de', notices: true };

const session = new h.Session({
    ...b.chromiumSteps,
    launch: () => b.launchChromium('chromium-german', german),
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
    const lone = await b.launchChromium('chromium-german-no-host', { ...german, host: null });
    try {
        await h.expectGermanNotInstalled(session, lone);
    } finally {
        await b.closeBrowser(lone);
    }
});
