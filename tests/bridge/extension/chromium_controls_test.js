// The extension's own controls in headless Chromium, with the real host
// under Wine: the toolbar button's popup (opened as a tab of the extension),
// its badge, the keyboard commands (called as the command event calls them:
// headless Chromium has no toolbar or key accelerators to press) and "let
// the next download through".
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');
const b = require('./browsers.js');
const h = require('./harness.js');

const extensionId = h.chromiumExtensionId();

const session = new h.Session({ ...b.chromiumSteps, launch: () => b.launchChromium('chromium-controls') });

const clickMenu = (info) => session.run.worker.evaluate((i) => onMenuClicked(i), info);
const badge = (run) => run.worker.evaluate(() => chrome.action.getBadgeText({}));
const command = (run, name) => run.worker.evaluate((n) => onCommand(n), name);
const notices = (run) => run.worker.evaluate(() => chrome.notifications.getAll());

async function openPopup(run) {
    const page = await run.browser.newPage();
    await page.goto(`chrome-extension://${extensionId}/popup.html`, { waitUntil: 'load' });
    return page;
}

test('the commands are registered with their shortcuts and texts, the button with its popup', async () => {
    const commands = await session.run.worker.evaluate(() => chrome.commands.getAll());
    const byName = Object.fromEntries(commands.map((c) => [c.name, { shortcut: c.shortcut, description: c.description }]));
    assert.deepEqual(byName['toggle-capture'],
        { shortcut: 'Alt+Shift+V', description: h.englishText('command_toggle_capture') });
    assert.deepEqual(byName['let-next-through'],
        { shortcut: 'Alt+Shift+L', description: h.englishText('command_let_next_through') });
    assert.equal(await session.run.worker.evaluate(() => chrome.action.getPopup({})),
        `chrome-extension://${extensionId}/popup.html`);
    assert.equal(await badge(session.run), '', 'no badge while capture is on');
});

test('the popup shows the switch on, the host\'s version and the options link', async () => {
    await session.answeredHello();
    const page = await openPopup(session.run);
    try {
        assert.deepEqual(await h.popupView(page), h.popupViewWhileOn());
        await page.screenshot({ path: path.join(process.env.CONTROLS_SCREENSHOT_DIR ?? session.run.profile, 'popup.png') });
    } finally {
        await page.close();
    }
});

// Each way of switching capture off in this browser, and on again.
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
        assert.equal(view.host, h.englishText('popup_host_answers', h.manifest.version));
    } finally {
        await page.close();
    }
}));

test('"let the next download through" lets exactly one of downloads started together through, and says so', async () => {
    await h.expectOneLetThrough(session, () => command(session.run, 'let-next-through'));
    assert.ok(Object.hasOwn(await notices(session.run), 'vontara-controls'), 'the notice');
});

// Many downloads asking at the same moment, as the download events do:
// each reads the stored state before any has removed it, unless they take
// turns.
test('of many asking at once exactly one takes "let the next download through"', async () => {
    const taken = await session.run.worker.evaluate(async () => {
        await letNextThrough();
        return Promise.all(Array.from({ length: 8 }, () => takesLetThrough()));
    });
    assert.equal(taken.filter((t) => t === true).length, 1, JSON.stringify(taken));
});

// The state as stored, as a worker started again (the browser stops an idle
// one) finds it: only a time still ahead, and no further than the command
// sets it, lets the next download through.
const storedStates = [
    ['set 30 s ago', 30000, 'kept'],
    ['expired', -1, 'handed'],
    ['further ahead than the command sets it', 10 * 60000, 'handed'],
];
for (const [what, aheadMs, place] of storedStates) {
    const outcome = place === 'kept' ? 'let through' : 'captured';
    test(`a stored "let the next download through" ${what}: the next download is ${outcome}`,
        async () => {
            const { client, origin, run } = session;
            await session.answeredHello();
            const before = client.received().length;
            await run.worker.evaluate((ms) => chrome.storage.local.set({ letNextThroughUntil: Date.now() + ms }), aheadMs);
            const link = `${origin}/files/stored-${aheadMs}.zip`;
            await h.startLinksAtOnce(session, run, [link]);
            const places = await h.placesOfLinks(session, run, [link], before);
            assert.deepEqual(places, place === 'kept' ? { handed: [], kept: [link] } : { handed: [link], kept: [] });
            assert.deepEqual(await run.worker.evaluate(() => chrome.storage.local.get('letNextThroughUntil')), {},
                'used or dropped');
        });
}

test('without a host the popup says Vontara is not installed and still offers the switch', async () => {
    const lone = await b.launchChromium('chromium-controls-no-host', { host: null });
    try {
        const page = await openPopup(lone);
        const view = await h.popupView(page);
        assert.equal(view.host, h.englishText('popup_host_absent'));
        assert.equal(view.switchShown, true);
    } finally {
        await b.closeBrowser(lone);
    }
});
