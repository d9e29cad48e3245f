// Many listed downloads started at once in headless Firefox ESR, on a host
// that the first of them starts (no hello before): each ends at the client
// or in the browser, never both and never neither. Firefox runs each
// download while the host decides, so a captured one is removed afterwards.
'use strict';

const test = require('node:test');
const fs = require('node:fs');
const path = require('node:path');
const puppeteer = require('puppeteer-core');
const h = require('./harness.js');

const addOnId = h.manifest.browser_specific_settings.gecko.id;

// A profile that saves downloads into its own folder without asking and
// finds the real host under Wine through $HOME.
async function launch() {
    const home = h.scratch('firefox-many');
    const downloads = path.join(home, 'downloads');
    fs.mkdirSync(downloads);
    const hosts = path.join(home, '.mozilla', 'native-messaging-hosts');
    fs.mkdirSync(hosts, { recursive: true });
    fs.writeFileSync(path.join(hosts, `${h.hostName}.json`), h.hostManifest(home, { allowed_extensions: [addOnId] }));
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

const session = new h.Session({ launch, close });

test('50 listed downloads at once on a cold host: each at the client or in the browser, never both, never neither',
    async () => {
        const links = await h.startDownloadsAtOnce(session, session.run, 50);
        h.expectEachInOnePlace(links, await h.placesOf(session, session.run, links));
    });
