// The extension in headless Firefox ESR started in German (its language
// pack installed), with the real KemraBridge.exe under Wine as its host: the
// browser's language, the menu item with its access key and the notices, as
// a German user sees them.
'use strict';

const test = require('node:test');
const b = require('./browsers.js');
const h = require('./harness.js');

// A German browser, chosen as a user does in the settings (and so the
// environment says too). Every notice the background script makes is
// recorded on the harness page.
const german = { language: 'de', notices: true };

const session = new h.Session({
    ...b.firefoxSteps,
    launch: (origin) => b.launchFirefox('firefox-german', { ...german, origin }),
    uiLanguage: (run) => run.harness.evaluate(() => browser.i18n.getUILanguage()),
    manifest: (run) => run.harness.evaluate(() => browser.runtime.getManifest()),
    // The titles given to contextMenus.create while the background script makes its menu.
    menuTitles: (run) => run.harness.evaluate(async () => {
        const background = await browser.runtime.getBackgroundPage();
        const menus = background.browser.contextMenus;
        const titles = [];
        const create = menus.create;
        menus.create = (properties, ...rest) => {
            titles.push(properties.title);
            return create.call(menus, properties, ...rest);
        };
        try {
            await background.createMenu();
        } finally {
            menus.create = create;
        }
        return titles;
    }),
    clickMenu: (run, info) => b.inBackground(run, 'onMenuClicked', info),
    notices: (run) => run.harness.evaluate(() => JSON.parse(JSON.stringify(window.noticesMade))),
});

test('the browser runs in German and the extension shows its German name and description', () =>
    h.expectGermanBrowser(session));

test('the menu item is German, with its access key', () => h.expectGermanMenuItem(session));

test('a link the host refuses is told in German', () => h.expectGermanRefusals(session));

test('without a host the not-installed notice is German', async () => {
    const lone = await b.launchFirefox('firefox-german-no-host', { ...german, host: null, origin: session.origin });
    try {
        await h.expectGermanNotInstalled(session, lone);
    } finally {
        await b.closeBrowser(lone);
    }
});
