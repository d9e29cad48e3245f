// Many listed downloads started at once in headless Chromium, on a host that
// the first of them starts (no hello before): each ends at the client or in
// the browser, never both and never neither, although the host cannot hand
// them all off within the extension's 2 s. And the same for a host whose
// "captured" comes after those 2 s.
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const b = require('./browsers.js');
const h = require('./harness.js');

const session = new h.Session({ ...b.chromiumSteps, launch: () => b.launchChromium('chromium-many') });

test('80 listed downloads at once on a cold host: each at the client or in the browser, never both, never neither',
    async () => {
        const links = await h.startDownloadsAtOnce(session, session.run, 80);
        h.expectEachInOnePlace(links, await h.placesOf(session, session.run, links));
    });

test('a capture answered after the 2 s is taken back from the browser; the next, answered in time, is captured', async () => {
    const late = await b.launchChromium('chromium-late-host', {
        host: (folder) => h.lateHostManifest(folder, b.chromiumAllowed, 2400),
    });
    try {
        await session.click(late, '#zip');
        await h.sleep(800);
        await session.click(late, '#zip2');
        const [first, second] = await h.waitFor('both answers', () => {
            const answers = h.lateHostAnswers(late.profile);
            return answers.length === 2 && answers;
        });
        await h.waitFor('the downloads gone from the list', async () =>
            (await late.worker.evaluate(() => chrome.downloads.search({}))).length === 0);
        await h.sleep(500);
        assert.deepEqual(h.filesIn(late.downloads), []);
        assert.ok(first.answeredAt > first.deadline, 'the first answer came after its deadline');
        assert.ok(second.answeredAt < second.deadline - 200, 'the second in time');
    } finally {
        await b.closeBrowser(late);
    }
});
