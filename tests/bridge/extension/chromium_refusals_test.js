// What the extension leaves with the browser in headless Chromium, with the
// extension allowed in incognito windows and the real KemraBridge.exe under
// Wine as its host: a download from an incognito window, and the menu's links
// that the host refuses, each refusal told in a notice of its own.
'use strict';

const test = require('node:test');
const b = require('./browsers.js');
const h = require('./harness.js');

// The extension allowed in incognito windows, every notice it makes recorded.
const session = new h.Session({
    ...b.chromiumSteps,
    launch: () => b.launchChromium('chromium-refusals', { private: true, notices: true }),
});

// Headless Chromium cancels an incognito window's download itself (as
// USER_CANCELED, also without any extension), so only the list can show that
// the extension left it alone.
test('a listed download from an incognito window stays with the browser', () => h.expectPrivateDownloadKept(session,
    (run, urls, incognito) => run.worker.evaluate((u, i) => chrome.windows.create({ incognito: i, url: u }).then(() => {}),
        urls, incognito),
    false));

test('a link the host refuses is told in a notice at each use; an incognito tab\'s link is handed over', () =>
    h.expectRefusedLinksTold(session,
        (run, info, tab) => run.worker.evaluate((i, t) => onMenuClicked(i, t), info, tab),
        (run) => run.worker.evaluate(() => noticesMade.map((n) => n.message))));
