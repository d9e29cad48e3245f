// Many listed downloads started at once in headless Firefox ESR, on a host
// that the first of them starts (no hello before): each ends at the client
// or in the browser, never both and never neither. Firefox runs each
// download while the host decides, so a captured one is removed afterwards;
// so is one whose "captured" comes after the extension's 2 s.
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const puppeteer = require('puppeteer-core');
const h = require('./harness.js');

const addOnId = h.manifest.browser_specific_settings.gecko.id;

// A profile that saves downloads into its own folder without asking and
// finds the host that hostManifest(home) names through $HOME.
async function launch(name, hostManifest) {
    const home = h.scratch(name);
    const downloads = path.join(home, 'downloads');
    fs.mkdirSync(downloads);
    const hosts = path.join(home, '.mozilla', 'native-messaging-hosts');
    fs.mkdirSync(hosts, { recursive: true });
    fs.writeFileSync(path.join(hosts, `${h.hostName}.json`), hostManifest(home));
    const browser = await puppeteer.launch({
        browser: 'firefox', executablePath: '/usr/bin/firefox-esr', headless: true,
        env: { ...process.env, HOME: home, DISPLAY: '' },
        extraPrefsFirefox: {
            'browser.download.dir': downloads,
            'browser.download.folderList': 2,
            'browser.download.useDownloadDir': true,
            'browser.download.start_downloads_in_tmp_dir': false,
            'browser.download.always_ask_before_handling_new_types': false,
            'browser.download.alwaysOpenPanel': false,
            'browser.download.manager.showWhenStarting': false,
            'browser.helperApps.neverAsk.saveToDisk': 'application/zip,application/octet-stream',
            'browser.safebrowsing.downloads.enabled': false,
            'browser.safebrowsing.downloads.remote.enabled': false,
        },
    });
    try {
        await browser.installExtension(h.extensionDir);
        return { browser, home, downloads };
    } catch (e) {
        await browser.close();
        throw e;
    }
}

async function close(run) {
    if (!run) return;
    await run.browser.close();
    fs.rmSync(run.home, { recursive: true, force: true });
}

const allowed = { allowed_extensions: [addOnId] };
const session = new h.Session({ launch: () => launch('firefox-many', (folder) => h.hostManifest(folder, allowed)), close });

test('50 listed downloads at once on a cold host: each at the client or in the browser, never both, never neither',
    async () => {
        const links = await h.startDownloadsAtOnce(session, session.run, 50);
        h.expectEachInOnePlace(links, await h.placesOf(session, session.run, links));
    });

test('a capture answered after the 2 s is taken back from the browser; the next, answered in time, is captured', async () => {
    const late = await launch('firefox-late-host', (folder) => h.lateHostManifest(folder, allowed, 2400));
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
        await close(late);
    }
});
