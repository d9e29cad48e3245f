// Many listed downloads started at once in headless Chromium, on a host that
// the first of them starts (no hello before): each ends at the client or in
// the browser, never both and never neither, although the host cannot hand
// them all off within the extension's 2 s. And the same for a host whose
// "captured" comes after those 2 s.
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const puppeteer = require('puppeteer-core');
const h = require('./harness.js');

const extensionId = h.chromiumExtensionId();

// A profile that saves downloads into its own folder without asking, allows
// a page many downloads, and finds the host that hostManifest(profile) names.
async function launch(name, hostManifest) {
    const profile = h.scratch(name);
    const downloads = path.join(profile, 'downloads');
    fs.mkdirSync(path.join(profile, 'Default'), { recursive: true });
    fs.mkdirSync(downloads);
    fs.writeFileSync(path.join(profile, 'Default', 'Preferences'), JSON.stringify({
        download: { default_directory: downloads, prompt_for_download: false, directory_upgrade: true },
        profile: { default_content_setting_values: { automatic_downloads: 1 } },
        safebrowsing: { enabled: false },
    }));
    fs.mkdirSync(path.join(profile, 'NativeMessagingHosts'));
    fs.writeFileSync(path.join(profile, 'NativeMessagingHosts', `${h.hostName}.json`),
        hostManifest(profile));
    const args = ['--disable-gpu', '--no-first-run', '--disable-background-networking', '--disable-component-update',
        '--disable-sync', '--disable-features=DownloadBubble,DownloadBubbleV2'];
    if (process.getuid?.() === 0) args.push('--no-sandbox');
    const browser = await puppeteer.launch({
        executablePath: '/usr/bin/chromium', headless: true, pipe: true, userDataDir: profile,
        enableExtensions: [h.extensionDir], args, env: { ...process.env, DISPLAY: '' },
    });
    const target = await browser.waitForTarget((t) => t.type() === 'service_worker' && t.url().startsWith('chrome-extension://'));
    const worker = await target.worker();
    await h.waitFor('the background script', () => worker.evaluate(() => typeof ask === 'function').catch(() => false));
    return { browser, profile, downloads, worker };
}

async function close(run) {
    if (!run) return;
    await run.browser.close();
    fs.rmSync(run.profile, { recursive: true, force: true });
}

const allowed = { allowed_origins: [`chrome-extension://${extensionId}/`] };
const session = new h.Session({ launch: () => launch('chromium-many', (folder) => h.hostManifest(folder, allowed)), close });

test('80 listed downloads at once on a cold host: each at the client or in the browser, never both, never neither',
    async () => {
        const links = await h.startDownloadsAtOnce(session, session.run, 80);
        h.expectEachInOnePlace(links, await h.placesOf(session, session.run, links));
    });

test('a capture answered after the 2 s is taken back from the browser; the next, answered in time, is captured', async () => {
    const late = await launch('chromium-late-host', (folder) => h.lateHostManifest(folder, allowed, 2400));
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
        await close(late);
    }
});
