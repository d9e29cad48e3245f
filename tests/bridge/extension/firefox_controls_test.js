// The extension's own controls in headless Firefox ESR, with the real host
// under Wine: the popup (its real page, opened in a tab: WebDriver BiDi does
// not navigate to an extension's page, but a web page may go to one that is
// web-accessible, which the test's copy of the extension makes it), the
// badge, the commands (called as the command event calls them) and "let the
// next download through".
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const b = require('./browsers.js');
const h = require('./harness.js');

// The extension with its popup made web-accessible too.
const launch = (name, options) => b.launchFirefox(name, { pages: ['popup.html'], ...options });
const session = new h.Session({ ...b.firefoxSteps, launch: (origin) => launch('firefox-controls', { origin }) });

const clickMenu = (info) => b.inBackground(session.run, 'onMenuClicked', info);
const badge = (run) => run.harness.evaluate(() => browser.action.getBadgeText({}));
const command = (run, name) => b.inBackground(run, 'onCommand', name);
// Headless Firefox closes each notification at once: onClosed tells it was shown.
const notices = (run) => run.harness.evaluate(() => window.closedNotices);
const openPopup = (run) => b.openExtensionPage(run, 'popup.html', session.origin);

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
        assert.deepEqual(await h.popupView(page), h.popupViewWhileOn());
    } finally {
        await page.close();
    }
});

const switches = h.captureSwitches(session, openPopup, command);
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
    const lone = await launch('firefox-controls-no-host', { host: null, origin: session.origin });
    try {
        const page = await openPopup(lone);
        const view = await h.popupView(page);
        assert.equal(view.host, h.englishText('popup_host_absent'));
        assert.equal(view.switchShown, true);
    } finally {
        await b.closeBrowser(lone);
    }
});
