// The user's options in headless Chromium, with the extension allowed in
// incognito windows and the real KemraBridge.exe under Wine as its host:
// the options page saves what the background reads, and the sites left
// alone, the minimum size and the incognito opt-in each decide where a
// download ends.
'use strict';

const test = require('node:test');
const b = require('./browsers.js');
const h = require('./harness.js');

const extensionId = h.chromiumExtensionId();

// The extension allowed in incognito windows.
const session = new h.Session({ ...b.chromiumSteps, launch: () => b.launchChromium('chromium-options', { private: true }) });

const setOptions = (run, value) => run.worker.evaluate((k, v) => chrome.storage.local.set({ [k]: v }), h.optionsKey, value);
const clearOptions = (run) => run.worker.evaluate((k) => chrome.storage.local.remove(k), h.optionsKey);
const storedOptions = (run) => run.worker.evaluate(async (k) => (await chrome.storage.local.get(k))[k], h.optionsKey);

test('the options page saves the form as the background reads it, and shows it again', () =>
    h.expectOptionsPageSaves(session, async (run) => {
        const tab = await run.browser.newPage();
        await tab.goto(`chrome-extension://${extensionId}/options.html`, { waitUntil: 'load' });
        return tab;
    }, storedOptions, clearOptions));

test('a download from a listed site, by its address or its page, stays with the browser', () =>
    h.expectListedSitesKept(session, setOptions));

test('a download known to be smaller than the minimum stays with the browser', () =>
    h.expectSmallDownloadKept(session, setOptions));

// Headless Chromium cancels an incognito window's download itself, so only
// the list shows that the extension left it alone.
test('an incognito window\'s download goes to the client only when opted in', () =>
    h.expectPrivateDownloadOptedIn(session, setOptions,
        (run, urls, incognito) => run.worker.evaluate((u, i) => chrome.windows.create({ incognito: i, url: u }).then(() => {}),
            urls, incognito),
        false));
