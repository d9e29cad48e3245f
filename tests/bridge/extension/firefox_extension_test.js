// The same extension in the system's headless Firefox ESR (WebDriver BiDi,
// installed as a temporary add-on), with the real KemraBridge.exe under Wine
// as its native host, found through $HOME/.mozilla/native-messaging-hosts.
// Firefox cannot hold a download while the host decides: a captured one is
// cancelled or, when already complete, its file removed, and then erased.
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const b = require('./browsers.js');
const h = require('./harness.js');

const addOnId = h.manifest.browser_specific_settings.gecko.id;

// The extension's background script, reached from the harness page.
const clickMenu = (run, info) => b.inBackground(run, 'onMenuClicked', info);
const { downloadList } = b.firefoxSteps;
// Headless Firefox has no notification service: a notification is closed as
// soon as it is created, and onClosed is what tells that it was shown.
const notices = (run) => run.harness.evaluate(() => window.closedNotices);

const session = new h.Session({ ...b.firefoxSteps, launch: (origin) => b.launchFirefox('firefox', { origin }) });

test('the add-on is installed under its id and the host answers it', async () => {
    assert.equal(session.run.installed, addOnId);
    const hello = await session.answeredHello();
    assert.deepEqual(hello, { version: h.manifest.version, enabled: true });
});

test('listed downloads are handed over, removed and erased; the others download', async () => {
    await session.downloadListedAndOthers();
    // The host answers after Firefox has started or finished the file.
    await h.waitFor('the captured entries erased', async () => (await downloadList(session.run)).length === 2);
    await h.sleep(500);
    await session.expectListedHandedOverAndOthersDownloaded();
});

test('with the hook switched off every download goes on', () => session.withHookOff(async () => {
    const { client, run } = session;
    const before = client.received().length;
    await session.click(run, '#zip2');
    await h.waitFor('second.zip', () => session.completed(run, ['second.zip']));
    await h.sleep(1500);  // longer than the host takes to answer
    assert.equal(client.received().length, before);
    assert.ok(h.filesIn(run.downloads).includes('second.zip'));
    assert.ok(await session.completed(run, ['second.zip']), 'still in the list');
}));

test('the menu item hands over a link, the link around an image, else the image', async () => {
    await session.answeredHello();
    const before = session.client.received().length;
    // Firefox's OnClickData for the menu of a link and of an image inside a link.
    const clicks = session.menuClicks({
        every: { modifiers: [], button: 0 }, link: { linkText: 'menu' }, linkedImage: { linkText: '' },
    });
    for (const info of clicks) await clickMenu(session.run, info);
    await session.expectMenuLinks(before);
});

test('without a host downloads go on and the user is told once, and at each use of the menu', async () => {
    const lone = await b.launchFirefox('firefox-no-host', { host: null, origin: session.origin });
    try {
        await session.click(lone, '#zip');
        await h.waitFor('pack.zip', () => session.completed(lone, ['pack.zip']));
        await h.waitFor('the notice', async () => (await notices(lone)).length > 0);

        await session.click(lone, '#zip2');
        await h.waitFor('second.zip', () => session.completed(lone, ['second.zip']));
        await h.sleep(500);
        assert.deepEqual(await notices(lone), ['vontara-not-installed'], 'once per session for downloads');

        const info = h.menuClick({ linkUrl: `${session.origin}/files/a.zip` });
        await clickMenu(lone, info);
        await clickMenu(lone, info);
        await h.waitFor('a notice for each use of the menu', async () => (await notices(lone)).length === 3);
        assert.deepEqual(h.filesIn(lone.downloads), ['pack.zip', 'second.zip']);
    } finally {
        await b.closeBrowser(lone);
    }
});
