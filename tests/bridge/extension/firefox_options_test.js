// The user's options in headless Firefox ESR, with the add-on allowed in
// private windows and the real KemraBridge.exe under Wine as its host: the
// sites left alone, the minimum size and the private windows' opt-in each
// decide where a download ends.
'use strict';

const test = require('node:test');
const b = require('./browsers.js');
const h = require('./harness.js');

// The add-on allowed in private windows, its options page made
// web-accessible, so that a tab can be sent there.
const session = new h.Session({
    ...b.firefoxSteps,
    launch: (origin) => b.launchFirefox('firefox-options', { private: true, pages: ['options.html'], origin }),
});

const setOptions = (run, value) => run.harness.evaluate((k, v) => browser.storage.local.set({ [k]: v }), h.optionsKey, value);
const clearOptions = (run) => run.harness.evaluate((k) => browser.storage.local.remove(k), h.optionsKey);
const storedOptions = (run) => run.harness.evaluate(async (k) => (await browser.storage.local.get(k))[k], h.optionsKey);

test('the options page saves the form as the background reads it, and shows it again', () =>
    h.expectOptionsPageSaves(session, (run) => b.openExtensionPage(run, 'options.html', session.origin), storedOptions,
        clearOptions));

test('a download from a listed site, by its address or its page, stays with the browser', () =>
    h.expectListedSitesKept(session, setOptions));

test('a download known to be smaller than the minimum stays with the browser', () =>
    h.expectSmallDownloadKept(session, setOptions));

test('a private window\'s download goes to the client only when opted in', () =>
    h.expectPrivateDownloadOptedIn(session, setOptions,
        (run, urls, incognito) => run.harness.evaluate((u, i) => browser.windows.create({ incognito: i, url: u }).then(() => {}),
            urls, incognito),
        true));
