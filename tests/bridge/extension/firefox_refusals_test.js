// What the extension leaves with the browser in headless Firefox ESR, with
// the add-on allowed in private windows and the real KemraBridge.exe under
// Wine as its host: a download from a private window, and the menu's links
// that the host refuses, each refusal told in a notice of its own.
'use strict';

const test = require('node:test');
const b = require('./browsers.js');
const h = require('./harness.js');

// The add-on allowed in private windows, every notice it makes recorded.
const session = new h.Session({
    ...b.firefoxSteps,
    launch: (origin) => b.launchFirefox('firefox-refusals', { private: true, notices: true, origin }),
});

test('a listed download from a private window stays with the browser', () => h.expectPrivateDownloadKept(session,
    (run, urls, incognito) => run.harness.evaluate((u, i) => browser.windows.create({ incognito: i, url: u }).then(() => {}),
        urls, incognito),
    true));

test('a link the host refuses is told in a notice at each use; a private tab\'s link is handed over', () =>
    h.expectRefusedLinksTold(session,
        (run, info, tab) => b.inBackground(run, 'onMenuClicked', info, tab),
        (run) => run.harness.evaluate(() => window.noticesMade.map((n) => n.message))));
