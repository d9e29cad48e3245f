// Many listed downloads started at once in headless Firefox ESR, on a host
// that the first of them starts (no hello before): each ends at the client
// or in the browser, never both and never neither. Firefox runs each
// download while the host decides, so a captured one is removed afterwards;
// so is one whose "captured" comes after the extension's 2 s.
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const b = require('./browsers.js');
const h = require('./harness.js');

const session = new h.Session({ ...b.firefoxSteps, launch: (origin) => b.launchFirefox('firefox-many', { origin }) });

test('50 listed downloads at once on a cold host: each at the client or in the browser, never both, never neither',
    async () => {
        const links = await h.startDownloadsAtOnce(session, session.run, 50);
        h.expectEachInOnePlace(links, await h.placesOf(session, session.run, links));
    });

test('a capture answered after the 2 s is taken back from the browser; the next, answered in time, is captured', async () => {
    const late = await b.launchFirefox('firefox-late-host', {
        host: (folder) => h.lateHostManifest(folder, b.firefoxAllowed, 2400), origin: session.origin,
    });
    try {
        await session.click(late, '#zip');
        await h.sleep(800);
        await session.click(late, '#zip2');
        const [first, second] = await h.waitFor('both answers', () => {
            const answers = h.lateHostAnswers(late.home);
            return answers.length === 2 && answers;
        });
        // Both were complete long before: each file goes with its removal.
        await h.waitFor('both files removed', () => h.filesIn(late.downloads).length === 0);
        assert.ok(first.answeredAt > first.deadline, 'the first answer came after its deadline');
        assert.ok(second.answeredAt < second.deadline - 200, 'the second in time');
    } finally {
        await b.closeBrowser(late);
    }
});
