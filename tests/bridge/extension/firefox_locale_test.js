// The extension in headless Firefox ESR started in German (its language
// pack installed), with the real KemraBridge.exe under Wine as its host: the
// browser's language, the menu item with its access key and the notices, as
// a German user sees them.
'use strict';

const test = require('node:test');
const crypto = require('node:crypto');
const fs = require('node:fs');
const path = require('node:path');
const puppeteer = require('puppeteer-core');
const h = require('./harness.js');

const addOnId = h.manifest.browser_specific_settings.gecko.id;

// A German browser, chosen as a user does in the settings (and so the
// environment says too). Every notice the background script makes is
// recorded on the harness page.
async function launch(name, withHost, origin) {
    const home = h.scratch(name);
    if (withHost) {
        const hosts = path.join(home, '.mozilla', 'native-messaging-hosts');
        fs.mkdirSync(hosts, { recursive: true });
        fs.writeFileSync(path.join(hosts, `${h.hostName}.json`), h.hostManifest(home, { allowed_extensions: [addOnId] }));
    }
    const uuid = crypto.randomUUID();
    const browser = await puppeteer.launch({
        browser: 'firefox', executablePath: '/usr/bin/firefox-esr', headless: true,
        env: { ...process.env, ...h.germanEnvironment, HOME: home, DISPLAY: '' },
        extraPrefsFirefox: {
            'extensions.webextensions.uuids': JSON.stringify({ [addOnId]: uuid }),
            'intl.locale.requested': 'de',
        },
    });
    try {
        await browser.installExtension(h.extensionWithHarnessPage(home));
        const harness = await h.openHarnessPage(browser, uuid, origin);
        await harness.evaluate(async () => {
            const notifications = (await browser.runtime.getBackgroundPage()).browser.notifications;
            window.noticesMade = [];
            const create = notifications.create.bind(notifications);
            notifications.create = (...a) => {
                const { title, message } = a[a.length - 1];
                window.noticesMade.push({ title, message });
                return create(...a);
            };
        });
        return { browser, harness, home };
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
    launch: (origin) => launch('firefox-german', true, origin),
    close,
    downloadList: (run) => run.harness.evaluate(() => browser.downloads.search({})),
    hello: (run) => run.harness.evaluate(async (r) =>
        JSON.parse(JSON.stringify(await (await browser.runtime.getBackgroundPage()).ask(r))), { type: 'hello' }),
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
    clickMenu: (run, info) => run.harness.evaluate(async (i) => {
        await (await browser.runtime.getBackgroundPage()).onMenuClicked(i);
    }, info),
    notices: (run) => run.harness.evaluate(() => JSON.parse(JSON.stringify(window.noticesMade))),
});

test('the browser runs in German and the extension shows its German name and description', () =>
    h.expectGermanBrowser(session));

test('the menu item is German, with its access key', () => h.expectGermanMenuItem(session));

test('a link the host refuses is told in German', () => h.expectGermanRefusals(session));

test('without a host the not-installed notice is German', async () => {
    const lone = await launch('firefox-german-no-host', false, session.origin);
    try {
        await h.expectGermanNotInstalled(session, lone);
    } finally {
        await close(lone);
    }
});
