// What the extension's browser tests share: a loopback server with the test
// page and its downloads, the client's settings and lumbrel handler in the
// test prefix (the URL recorder), a wrapper that runs the real
// KemraBridge.exe under Wine as the browser's native host, and the steps of
// the scenarios that both browsers run (browsers.js starts the browsers).
// Usage of a test: node TEST.js KemraBridge.exe url_recorder.exe WINEPREFIX EXTENSION_DIR
'use strict';

const assert = require('node:assert/strict');
const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const http = require('node:http');
const os = require('node:os');
const path = require('node:path');
const test = require('node:test');

const [bridgeExe, recorderExe, winePrefix, extensionDir] = process.argv.slice(2);

// With their language packs (chromium-l10n, firefox-esr-l10n-de, which
// scripts/setup installs) both browsers take their language from the
// environment: Chromium on Linux from there alone (its --lang switch changes
// only the extensions' messages), Firefox unless intl.locale.requested names
// one. The browsers run in English unless a test starts them in German.
Object.assign(process.env, { LANGUAGE: 'en', LC_ALL: 'C.UTF-8' });
const manifest = JSON.parse(fs.readFileSync(path.join(extensionDir, 'manifest.json'), 'utf8'));
const hostName = 'vontara.kemra_bridge';
const notInstalled = 'Vontara not properly installed! Please install Vontara again.';

// The extension's ID in Chromium-based browsers, from its manifest's key.
function chromiumExtensionId() {
    const digest = require('node:crypto').createHash('sha256').update(Buffer.from(manifest.key, 'base64')).digest('hex');
    return [...digest.slice(0, 32)].map((c) => String.fromCharCode(97 + parseInt(c, 16))).join('');
}

function scratch(name) {
    return fs.mkdtempSync(path.join(os.tmpdir(), `bridge-${name}-`));
}

function windowsPath(unixPath) {
    return 'Z:' + path.resolve(unixPath).replace(/\//g, '\\');
}

// --- the page and its downloads -----------------------------------------------

const zipBytes = Buffer.from('PK\x05\x06' + '\0'.repeat(18), 'latin1');  // an empty archive
const page = `<!DOCTYPE html><html><head><title>downloads</title></head><body>
<a id="zip" href="/files/pack.zip">listed</a>
<a id="txt" href="/files/notes.txt">unlisted</a>
<a id="named" href="/get?id=7">listed by name</a>
<button id="blob">blob</button>
<script>
document.getElementById('blob').addEventListener('click', () => {
    const a = document.createElement('a');
    a.href = URL.createObjectURL(new Blob(['made here'], { type: 'application/octet-stream' }));
    a.download = 'made.zip';
    document.body.append(a);
    a.click();
});
</script>
<a id="zip2" href="/files/second.zip">listed again</a>
<a id="linked-image" href="/files/linked.zip"><img src="/pictures/p.png" width="20" height="20" alt=""></a>
</body></html>`;

async function startServer() {
    const server = http.createServer((request, response) => {
        const url = new URL(request.url, 'http://127.0.0.1');
        const send = (status, headers, body) => { response.writeHead(status, headers); response.end(body); };
        if (url.pathname === '/page.html') return send(200, { 'Content-Type': 'text/html; charset=utf-8' }, page);
        if (url.pathname.startsWith('/sized/')) return send(200, sizedHeaders(url), sizedBody(url));
        if (url.pathname.endsWith('.zip')) {
            return send(200, { 'Content-Type': 'application/zip', 'Content-Disposition': 'attachment' }, zipBytes);
        }
        if (url.pathname === '/files/notes.txt') {
            return send(200, { 'Content-Type': 'text/plain', 'Content-Disposition': 'attachment' }, 'plain notes\n');
        }
        if (url.pathname === '/get') {
            return send(200, { 'Content-Type': 'application/octet-stream', 'Content-Disposition': 'attachment; filename="named.zip"' }, zipBytes);
        }
        return send(404, { 'Content-Type': 'text/plain' }, '');
    });
    await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
    return { server, origin: `http://127.0.0.1:${server.address().port}` };
}

// A download whose size the browser knows before it is held: /sized/NAME?bytes=N
// sends N bytes with Content-Length (every other download is sent chunked, of
// unknown size).
function sizedBody(url) {
    const bytes = Math.min(Math.max(Number(url.searchParams.get('bytes')) || 0, 0), 1 << 20);
    return Buffer.alloc(bytes, 0x20);
}

function sizedHeaders(url) {
    return { 'Content-Type': 'application/octet-stream', 'Content-Disposition': 'attachment',
        'Content-Length': String(sizedBody(url).length) };
}

// --- the test prefix: client settings and the lumbrel handler -------------------

// The test prefix is the 32-bit tree's, a win32 one, whatever the caller exported.
const wineEnvironment = { WINEPREFIX: winePrefix, WINEARCH: 'win32', WINEDEBUG: '-all' };

function wine(...args) {
    execFileSync('wine', args, { env: { ...process.env, ...wineEnvironment }, stdio: ['ignore', 'ignore', 'ignore'] });
}

function importRegistry(lines, folder) {
    const file = path.join(folder, `keys-${Date.now()}.reg`);
    const text = ['Windows Registry Editor Version 5.00', '', ...lines, ''].join('\r\n');
    fs.writeFileSync(file, Buffer.concat([Buffer.from([0xFF, 0xFE]), Buffer.from(text, 'utf16le')]));
    wine('regedit', '/S', windowsPath(file));
}

const regString = (text) => '"' + text.replace(/\\/g, '\\\\').replace(/"/g, '\\"') + '"';
const downloadsKey = '[HKEY_CURRENT_USER\\Software\\Vontara\\Vontara\\Downloads]';
const lumbrelKey = 'HKEY_LOCAL_MACHINE\\Software\\Classes\\lumbrel';

// A copy of the URL recorder as the client's handler, which writes what it
// receives beside itself; setSwitch turns the hook on or off.
class ClientStandIn {
    constructor() {
        this.folder = scratch('client');
        const recorder = path.join(this.folder, 'url_recorder.exe');
        fs.copyFileSync(recorderExe, recorder);
        this.output = path.join(this.folder, 'received.txt');
        const command = `"${windowsPath(recorder)}" "%1"`;
        importRegistry([
            downloadsKey, `"WebHookExtensions"=${regString('|zip|rar|')}`, '"WebHookEnable"=dword:00000001', '',
            `[${lumbrelKey}]`, `@=${regString('URL:lumbrel')}`, '"URL Protocol"=""', '',
            `[${lumbrelKey}\\shell\\open\\command]`, `@=${regString(command)}`,
        ], this.folder);
    }

    setSwitch(on) {
        importRegistry([downloadsKey, `"WebHookEnable"=dword:0000000${on ? 1 : 0}`], this.folder);
    }

    // Each text the handler received, with the arguments it was given as the
    // C runtime splits its wide command line.
    received() {
        if (!fs.existsSync(this.output)) return [];
        const unescape = (field) => field.replace(/\\(.)/g, (_, c) => ({ t: '\t', r: '\r', n: '\n' }[c] ?? c));
        return fs.readFileSync(this.output, 'utf8').split('\n').filter((line) => line !== '')
            .map((line) => line.split('\t').map(unescape))
            .map(([text, count, ...args]) => ({ text, args: args.slice(0, Number(count)) }));
    }

    remove() {
        importRegistry([`[-${lumbrelKey}]`, '', '[-HKEY_CURRENT_USER\\Software\\Vontara\\Vontara\\Downloads]'], this.folder);
        fs.rmSync(this.folder, { recursive: true, force: true });
    }
}

// --- the host ---------------------------------------------------------------------

// A shell script that runs the real host under Wine with the browser's
// arguments and pipes, and the host manifest naming it. The browsers run
// without a display, but the host gets the test's: a host whose COM
// apartment starts the prefix's desktop would otherwise start it without
// one, and every later window of the prefix fails until its wineserver ends.
function hostManifest(folder, allowed) {
    const wrapper = path.join(folder, 'kemra-bridge.sh');
    const display = process.env.DISPLAY ?? '';
    fs.writeFileSync(wrapper, `#!/bin/sh\nDISPLAY='${display}' WINEPREFIX='${winePrefix}' WINEARCH=win32 WINEDEBUG=-all exec wine '${bridgeExe}' "$@"\n`, { mode: 0o755 });
    return JSON.stringify({ name: hostName, description: 'test host', path: wrapper, type: 'stdio', ...allowed }, null, 2);
}

// The manifest of late_host.js as the browser's host, and where it logs the
// requests it answered (lateHostLog).
function lateHostManifest(folder, allowed, delayMs) {
    const wrapper = path.join(folder, 'late-host.sh');
    const script = path.join(__dirname, 'late_host.js');
    fs.writeFileSync(wrapper, `#!/bin/sh\nexec '${process.execPath}' '${script}' '${lateHostLog(folder)}' ${delayMs} "$@"\n`,
        { mode: 0o755 });
    return JSON.stringify({ name: hostName, description: 'late host', path: wrapper, type: 'stdio', ...allowed });
}

function lateHostLog(folder) {
    return path.join(folder, 'late-host.log');
}

// Each request that late_host.js answered, with the time it answered.
function lateHostAnswers(folder) {
    const log = lateHostLog(folder);
    return fs.existsSync(log) ? fs.readFileSync(log, 'utf8').split('\n').filter((l) => l).map((l) => JSON.parse(l)) : [];
}

// Starts the host once outside the browser, with no caller and its input
// closed, so that Wine has loaded it and the prefix's services run before a
// browser's first request. A cold start under Wine on a loaded machine can
// take longer than the extension's 2 s answer window.
function warmHost() {
    wine(bridgeExe);
}

// --- waiting ------------------------------------------------------------------------

async function waitFor(what, probe, timeoutMs = 20000) {
    const end = Date.now() + timeoutMs;
    for (;;) {
        const value = await probe();
        if (value) return value;
        if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
        await new Promise((resolve) => setTimeout(resolve, 100));
    }
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

function filesIn(folder) {
    return fs.existsSync(folder) ? fs.readdirSync(folder).sort() : [];
}

// --- the scenarios' steps -----------------------------------------------------------

// The click data of "Download with Vontara", with the fields of the case.
function menuClick(fields) {
    return { menuItemId: 'vontara-download-with', editable: false, frameId: 0, ...fields };
}

// The page's server, the client stand-in and the browser run that a test
// file's tests share, made before the first test and removed after the last,
// with the steps that the browsers' scenarios have in common. The browser
// gives launch() for the shared run, close(run), downloadList(run), the
// downloads as the extension sees them, and hello(run), the host's answer to
// the extension's hello.
class Session {
    constructor(browser) {
        this.browser = browser;
        test.before(async () => {
            ({ server: this.server, origin: this.origin } = await startServer());
            this.client = new ClientStandIn();
            warmHost();
            this.run = await browser.launch(this.origin);
        });
        test.after(async () => {
            await browser.close(this.run);
            if (this.client) this.client.remove();
            if (this.server) await new Promise((resolve) => this.server.close(resolve));
        });
    }

    // The host's answer to a hello on the run's connection, asked a second
    // time when the first gets none in time: the extension starts the host
    // on its first request and again after 30 s idle, and a cold start of
    // Wine may miss the 2 s. The connection then stays open and its host warm
    // for the scenario that follows.
    async answeredHello(run = this.run) {
        try {
            return await this.browser.hello(run);
        } catch (e) {
            return await this.browser.hello(run);
        }
    }

    // Opens the test page in a new tab of the run and clicks an element.
    async click(run, selector) {
        const tab = await run.browser.newPage();
        await tab.goto(`${this.origin}/page.html`, { waitUntil: 'load' });
        await tab.click(selector);
        return tab;
    }

    // Whether each of the named downloads is in the run's list, complete.
    async completed(run, names) {
        const items = await this.browser.downloadList(run);
        return names.every((name) => items.some((i) => path.basename(i.filename) === name && i.state === 'complete'));
    }

    // Clicks the page's two listed downloads and its two others (an unlisted
    // file and a blob), and waits for the client's two links and the others'
    // files.
    async downloadListedAndOthers() {
        await this.answeredHello();
        for (const selector of ['#zip', '#txt', '#named', '#blob']) await this.click(this.run, selector);
        await waitFor('the two listed links at the client', () => this.client.received().length >= 2);
        await waitFor('the unlisted and the blob download', () => this.completed(this.run, ['notes.txt', 'made.zip']));
    }

    // The client received the two listed links, each as the one argument of
    // its own lumbrel text; only the two others are in the list and on disk.
    async expectListedHandedOverAndOthersDownloaded() {
        const { origin, run } = this;
        expectHandedOver(this.client.received(), [`${origin}/files/pack.zip`, `${origin}/get?id=7`]);
        const items = await this.browser.downloadList(run);
        assert.deepEqual(items.map((i) => path.basename(i.filename)).sort(), ['made.zip', 'notes.txt']);
        assert.deepEqual(filesIn(run.downloads), ['made.zip', 'notes.txt']);
        return items;
    }

    // Runs body with the client's hook switched off, and on again afterwards.
    async withHookOff(body) {
        this.client.setSwitch(false);
        try {
            await body();
        } finally {
            this.client.setSwitch(true);
        }
    }

    // The menu's click data on a link, on an image inside a link and on an
    // image alone, each with the browser's own fields for its case.
    menuClicks({ every = {}, link = {}, linkedImage = {} } = {}) {
        const { origin } = this;
        const pageUrl = `${origin}/page.html`;
        return [
            menuClick({ pageUrl, ...every, ...link, linkUrl: `${origin}/files/menu.zip` }),
            menuClick({ pageUrl, ...every, mediaType: 'image', srcUrl: `${origin}/pictures/p.png`, ...linkedImage,
                linkUrl: `${origin}/files/linked.zip` }),
            menuClick({ pageUrl, ...every, mediaType: 'image', srcUrl: `${origin}/pictures/alone.png` }),
        ];
    }

    // What the client received after the first `before` texts, once the
    // menuClicks() were made: the link, the link around the image, the image.
    async expectMenuLinks(before) {
        const { origin } = this;
        await waitFor('three links', () => this.client.received().length >= before + 3);
        await sleep(300);
        expectHandedOver(this.client.received().slice(before),
            [`${origin}/files/linked.zip`, `${origin}/files/menu.zip`, `${origin}/pictures/alone.png`]);
    }
}

// Exactly these links reached the client, each as the one argument of its
// own lumbrel text.
function expectHandedOver(received, links) {
    assert.deepEqual(received.map((r) => r.text).sort(), links.map((l) => `lumbrel://url:${l}`).sort());
    for (const r of received) assert.deepEqual(r.args, [r.text], 'one argument each');
}


// --- what stays with the browser ------------------------------------------------------

// The notices of a link that the host refused, by the reason it gave.
const refusedNotices = {
    scheme: 'This is not a link Vontara takes.',
    tooLong: 'This link is too long for Vontara.',
};

// A listed download from a private window stays with the browser, while the
// same kind of download from a normal window is handed over: the private one
// stays in the list, marked incognito, and the client received only the
// other. openWindow(run, urls, incognito) opens a window with a tab for each
// of urls (the page, then the download) through the extension's windows API;
// saved says whether the browser then saves the private download.
async function expectPrivateDownloadKept(session, openWindow, saved) {
    const { client, origin, run, browser } = session;
    await session.answeredHello();
    const before = client.received().length;
    const privateUrl = `${origin}/files/pack.zip`;
    const privateItem = async () => (await browser.downloadList(run)).find((i) => i.url === privateUrl);
    await openWindow(run, [`${origin}/page.html`, privateUrl], true);
    await waitFor('the private download', async () => (await privateItem())?.state !== 'in_progress' && privateItem());
    // A normal download after it: once the client has it, the host has long
    // answered any question about the private one.
    await openWindow(run, [`${origin}/page.html`, `${origin}/files/second.zip`], false);
    await waitFor('the normal download at the client', () => client.received().length > before);
    await sleep(500);
    expectHandedOver(client.received().slice(before), [`${origin}/files/second.zip`]);
    const items = await browser.downloadList(run);
    assert.deepEqual(items.map((i) => [i.url, i.incognito]), [[privateUrl, true]], 'only the private one in the list');
    if (saved) {
        assert.equal(items[0].state, 'complete');
        assert.deepEqual(filesIn(run.downloads), ['pack.zip']);
    }
}

// The menu's refused links get a notice each, saying why, and reach no one;
// a link in a private window is still handed over (the tab given to the
// click is a private one). clickMenu(run, info, tab) is the browser's click.
async function expectRefusedLinksTold(session, clickMenu, notices) {
    const { client, origin, run } = session;
    await session.answeredHello();
    const before = client.received().length;
    const shownBefore = (await notices(run)).length;
    const privateTab = { id: 1, windowId: 1, index: 0, incognito: true, url: `${origin}/page.html` };
    await clickMenu(run, menuClick({ linkUrl: 'javascript:alert(1)//a.zip' }), privateTab);
    await clickMenu(run, menuClick({ linkUrl: 'JavaScript:alert(1)//a.zip' }), privateTab);
    await clickMenu(run, menuClick({ linkUrl: `${origin}/files/${'a'.repeat(1200)}.zip` }), privateTab);
    await clickMenu(run, menuClick({ linkUrl: `${origin}/files/private.zip` }), privateTab);
    await waitFor('the private tab\'s link at the client', () => client.received().length > before);
    await sleep(300);
    expectHandedOver(client.received().slice(before), [`${origin}/files/private.zip`]);
    assert.deepEqual((await notices(run)).slice(shownBefore),
        [refusedNotices.scheme, refusedNotices.scheme, refusedNotices.tooLong]);
}

// --- a browser in German ---------------------------------------------------------------

// The environment of a browser started in German (see above).
const germanEnvironment = { LANGUAGE: 'de', LANG: 'de_DE.UTF-8', LC_ALL: 'de_DE.UTF-8' };

// What a German user reads.
const germanTexts = {
    description: 'Übergibt Vontara die Downloads, die Vontara übernimmt, und die Links, die Sie auswählen.',
    menuItem: 'Mit &Vontara herunterladen',
    notInstalled: 'Vontara ist nicht richtig installiert! Bitte installieren Sie Vontara erneut.',
    refusedScheme: 'Dies ist kein Link, den Vontara annimmt.',
    refusedTooLong: 'Dieser Link ist zu lang für Vontara.',
};

// The session's browser gives, besides the Session's own: uiLanguage(run),
// the browser's language as the extension sees it; manifest(run), the
// extension's manifest as the browser shows it; menuTitles(run), the titles
// of the items that the extension's createMenu() makes; clickMenu(run, info);
// and notices(run), every notice the extension made in the run, as
// { title, message }.

// The browser runs in German, and the extension's manifest shows its German
// texts: the product's name as it is, the description translated.
async function expectGermanBrowser(session) {
    const { browser, run } = session;
    assert.equal(await browser.uiLanguage(run), 'de');
    const shown = await browser.manifest(run);
    assert.equal(shown.name, 'Vontara Web Hook');
    assert.equal(shown.short_name, 'Vontara');
    assert.equal(shown.description, germanTexts.description);
}

// The menu item in German, V its access key, as in English.
async function expectGermanMenuItem(session) {
    assert.deepEqual(await session.browser.menuTitles(session.run), [germanTexts.menuItem]);
}

// The real host refuses two links from the menu, and the notices say why in
// German; a third link it hands to the client.
async function expectGermanRefusals(session) {
    const { browser, client, origin, run } = session;
    await session.answeredHello();
    const before = client.received().length;
    const shownBefore = (await browser.notices(run)).length;
    await browser.clickMenu(run, menuClick({ linkUrl: 'javascript:alert(1)//a.zip' }));
    await browser.clickMenu(run, menuClick({ linkUrl: `${origin}/files/${'a'.repeat(1200)}.zip` }));
    await browser.clickMenu(run, menuClick({ linkUrl: `${origin}/files/menu.zip` }));
    await waitFor('the third link at the client', () => client.received().length > before);
    expectHandedOver(client.received().slice(before), [`${origin}/files/menu.zip`]);
    assert.deepEqual((await browser.notices(run)).slice(shownBefore), [
        { title: 'Vontara', message: germanTexts.refusedScheme },
        { title: 'Vontara', message: germanTexts.refusedTooLong },
    ]);
}

// In a German run without a host (lone), the menu's not-installed notice.
async function expectGermanNotInstalled(session, lone) {
    await session.browser.clickMenu(lone, menuClick({ linkUrl: `${session.origin}/files/a.zip` }));
    assert.deepEqual(await session.browser.notices(lone), [{ title: 'Vontara', message: germanTexts.notInstalled }]);
}

// --- the user's options ---------------------------------------------------------------

// The browser's steps for the options' scenarios: setOptions(run, value)
// stores value as the options page saves it, openWindow(run, urls, incognito)
// opens a window with a tab for each of urls (as in expectPrivateDownloadKept).
const optionsKey = 'options';

// Opens pageOrigin's test page in a new tab and clicks a link to href made
// there, so that the download comes from that page (its referrer).
async function clickLinkOn(run, pageOrigin, href) {
    const tab = await run.browser.newPage();
    await tab.goto(`${pageOrigin}/page.html`, { waitUntil: 'load' });
    await tab.evaluate((link) => {
        const a = document.createElement('a');
        a.href = link;
        document.body.append(a);
        a.click();
    }, href);
    return tab;
}

// Each download of urls in the run's list, by its address.
async function listedDownloads(session, run, urls) {
    const items = await session.browser.downloadList(run);
    return urls.map((url) => items.find((i) => i.url === url));
}

// Waits until every one of kept is complete in the browser's list and every
// one of handed at the client, then checks that the client received exactly
// handed, none of kept is anywhere but in the browser (complete, its file
// saved when saved is true), and none of handed stayed in the list.
async function expectKeptAndHanded(session, before, kept, handed, saved = true) {
    const { client, run } = session;
    await waitFor('the handed downloads at the client', () => client.received().length >= before + handed.length);
    // Not there in time shows below, in what the client and the list hold.
    await waitFor('the kept downloads in the browser', async () =>
        (await listedDownloads(session, run, kept)).every((i) => i && i.state !== 'in_progress')).catch(() => {});
    await sleep(500);
    expectHandedOver(client.received().slice(before), handed);
    const keptItems = await listedDownloads(session, run, kept);
    assert.deepEqual(keptItems.map((i) => i?.url), kept, 'kept in the list');
    if (saved) {
        assert.deepEqual(keptItems.map((i) => i.state), kept.map(() => 'complete'), 'kept downloads complete');
        for (const item of keptItems) assert.ok(fs.existsSync(item.filename), `${item.filename} saved`);
    }
    // A handed-over download leaves the list once cancelled and erased.
    await waitFor('the handed downloads out of the list', async () =>
        (await listedDownloads(session, run, handed)).every((i) => i === undefined)).catch(() => {});
    assert.deepEqual(await listedDownloads(session, run, handed), handed.map(() => undefined), 'handed ones gone');
}

// The options page, opened by openOptionsPage(run) (a tab with the page
// loaded), shows its texts from the English messages and private windows
// off by default; it saves the form in the shape the background reads
// (stored(run) gives it, clear(run) removes it), tells which lines name no
// site, refuses a minimum that is not a size, and shows the saved options
// when opened again.
async function expectOptionsPageSaves(session, openOptionsPage, stored, clear) {
    const { run } = session;
    const messages = JSON.parse(fs.readFileSync(path.join(extensionDir, '_locales', 'en', 'messages.json'), 'utf8'));
    const loaded = (tab) => waitFor('the options page', () =>
        tab.evaluate(() => document.readyState === 'complete' && document.getElementById('minimum')?.value !== '')
            .catch(() => false));
    await clear(run);
    let tab = await openOptionsPage(run);
    await loaded(tab);
    assert.equal(await tab.$eval('h1', (e) => e.textContent), messages.options_title.message);
    assert.equal(await tab.$eval('label[for=private]', (e) => e.textContent), messages.options_private_label.message);
    assert.equal(await tab.$eval('#minimum', (e) => e.value), '0');
    assert.equal(await tab.$eval('#private', (e) => e.checked), false, 'private windows off by default');

    await tab.type('#sites', 'Downloads.Example.COM.\nhttps://bücher.de/shop\n*\n*.example.org\n');
    await tab.$eval('#minimum', (e) => { e.value = ''; });
    await tab.type('#minimum', '1.5');
    await tab.select('#unit', 'MB');
    await tab.click('#private');
    await tab.click('button[type=submit]');
    await waitFor('saved', () => tab.$eval('#status', (e) => e.textContent !== ''));
    assert.deepEqual(await stored(run),
        { sites: ['downloads.example.com', 'xn--bcher-kva.de', 'example.org'], minimumBytes: 1572864, capturePrivate: true });
    assert.match(await tab.$eval('#status', (e) => e.textContent), /left out: \*$/);

    // A minimum that is not a size saves nothing and says so.
    await tab.$eval('#minimum', (e) => { e.value = ''; });
    await tab.type('#minimum', '-3');
    await tab.click('button[type=submit]');
    await waitFor('refused', async () =>
        (await tab.$eval('#status', (e) => e.textContent)) === messages.options_bad_size.message);
    assert.equal(await tab.$eval('#minimum', (e) => e.getAttribute('aria-invalid')), 'true');
    assert.equal((await stored(run)).minimumBytes, 1572864);
    await tab.close();

    tab = await openOptionsPage(run);
    await loaded(tab);
    await waitFor('the saved options', () => tab.$eval('#sites', (e) => e.value !== ''));
    assert.deepEqual(await tab.evaluate(() => ['sites', 'minimum', 'unit'].map((id) => document.getElementById(id).value)),
        ['downloads.example.com\nxn--bcher-kva.de\nexample.org', '1536', 'KB']);
    assert.equal(await tab.$eval('#private', (e) => e.checked), true);
    await tab.close();
    await clear(run);
}

// Downloads from a listed site stay with the browser: by the download's own
// address (an IP address, matched exactly) and by the page it came from (the
// test page on a subdomain of localhost, which resolves to the loopback
// address, leading to a download on 127.0.0.1); with other sites listed the
// same kind of download goes to the client.
async function expectListedSitesKept(session, setOptions) {
    const { client, origin, run } = session;
    const localhostOrigin = origin.replace('127.0.0.1', 'files.localhost');
    await session.answeredHello();
    const before = client.received().length;
    const byAddress = `${origin}/files/site-address.zip`;
    const byPage = `${origin}/files/site-page.zip`;
    const elsewhere = `${origin}/files/site-other.zip`;
    await setOptions(run, { sites: ['127.0.0.1'], minimumBytes: 0, capturePrivate: false });
    await clickLinkOn(run, origin, byAddress);
    await waitFor('the download by address', async () => (await listedDownloads(session, run, [byAddress]))[0]);
    await setOptions(run, { sites: ['LocalHost.'], minimumBytes: 0, capturePrivate: false });
    await clickLinkOn(run, localhostOrigin, byPage);
    await waitFor('the download by page', async () => (await listedDownloads(session, run, [byPage]))[0]);
    await setOptions(run, { sites: ['example.com', 'host', 'www.files.localhost'], minimumBytes: 0, capturePrivate: false });
    await clickLinkOn(run, localhostOrigin, elsewhere);
    await expectKeptAndHanded(session, before, [byAddress, byPage], [elsewhere]);
}

// With a minimum size, a download the server says is smaller stays with the
// browser; a larger one, and one whose size is unknown (sent chunked), go
// to the client.
async function expectSmallDownloadKept(session, setOptions) {
    const { client, origin, run } = session;
    await session.answeredHello();
    const before = client.received().length;
    const small = `${origin}/sized/small.zip?bytes=1023`;
    const large = `${origin}/sized/large.zip?bytes=1024`;
    const unknown = `${origin}/files/size-unknown.zip`;
    await setOptions(run, { sites: [], minimumBytes: 1024, capturePrivate: false });
    for (const url of [small, large, unknown]) {
        await clickLinkOn(run, origin, url);
        await sleep(300);
    }
    await expectKeptAndHanded(session, before, [small], [large, unknown]);
}

// A private window's download goes to the client only while the user opts
// in: handed over (and out of the browser's list) with the option on, kept
// in the list, marked incognito, with it off again. saved says whether the
// browser saves a private download (headless Chromium cancels it itself).
async function expectPrivateDownloadOptedIn(session, setOptions, openWindow, saved) {
    const { client, origin, run } = session;
    await session.answeredHello();
    const before = client.received().length;
    const optedIn = `${origin}/files/private-on.zip`;
    const optedOut = `${origin}/files/private-off.zip`;
    const normal = `${origin}/files/private-normal.zip`;
    await setOptions(run, { sites: [], minimumBytes: 0, capturePrivate: true });
    await openWindow(run, [`${origin}/page.html`, optedIn], true);
    await waitFor('the opted-in private download at the client', () => client.received().length > before);
    await setOptions(run, { sites: [], minimumBytes: 0, capturePrivate: false });
    await openWindow(run, [`${origin}/page.html`, optedOut], true);
    await waitFor('the private download', async () => {
        const [item] = await listedDownloads(session, run, [optedOut]);
        return item && item.state !== 'in_progress';
    });
    // A normal download after it: once the client has it, the host has long
    // answered any question about the private one.
    await openWindow(run, [`${origin}/page.html`, normal], false);
    await expectKeptAndHanded(session, before, [optedOut], [optedIn, normal], saved);
    const [kept] = await listedDownloads(session, run, [optedOut]);
    assert.equal(kept.incognito, true);
}

// --- many downloads at once ----------------------------------------------------------

// Starts count listed downloads at once from one page of the run, each its
// own file (the server sends an archive for any .zip path) in a frame of its
// own; gives their links. (Chromium lets a page's script start only about
// ten downloads by clicking links, and loses clicks made faster than its
// downloads start; frames it starts all at once.)
async function startDownloadsAtOnce(session, run, count) {
    const links = Array.from({ length: count }, (_, i) => `${session.origin}/files/many-${i}.zip`);
    await startLinksAtOnce(session, run, links);
    return links;
}

// Where each of the links ended once nothing has changed for a few seconds:
// the links the client received and the files in the run's download folder
// (any partial file included). Waits until the two account for every link,
// or at most timeoutMs, so that a download that ended nowhere shows in the
// numbers rather than as a time-out.
async function placesOf(session, run, links, timeoutMs = 90000) {
    const prefix = 'lumbrel://url:';
    const now = () => ({
        handed: session.client.received().map((r) => (r.text.startsWith(prefix) ? r.text.slice(prefix.length) : r.text)),
        kept: filesIn(run.downloads),
    });
    const end = Date.now() + timeoutMs;
    let last = now();
    let stableSince = Date.now();
    for (;;) {
        await sleep(500);
        const places = now();
        if (JSON.stringify(places) !== JSON.stringify(last)) {
            last = places;
            stableSince = Date.now();
        }
        const accounted = last.handed.length + last.kept.length >= links.length;
        if ((accounted && Date.now() - stableSince >= 3000) || Date.now() > end) return last;
    }
}

// Each link is at the client or a complete file in the browser's folder,
// never both and never neither, and nothing else arrived at either.
function expectEachInOnePlace(links, { handed, kept }) {
    const fileOf = (link) => new URL(link).pathname.split('/').pop();
    const both = links.filter((l) => handed.includes(l) && kept.includes(fileOf(l)));
    const neither = links.filter((l) => !handed.includes(l) && !kept.includes(fileOf(l)));
    const counts = `${links.length} started: ${handed.length} at the client, ${kept.length} files in the browser`;
    console.log(`# ${counts}`);
    assert.deepEqual(both, [], `in both places (${counts})`);
    assert.deepEqual(neither, [], `in neither place (${counts})`);
    assert.equal(new Set(handed).size, handed.length, 'a link handed off twice');
    assert.deepEqual(handed.filter((l) => !links.includes(l)), [], 'only the started links reach the client');
    assert.deepEqual(kept.filter((f) => !links.some((l) => fileOf(l) === f)), [], 'no other file, partial or renamed');
    assert.equal(handed.length + kept.length, links.length, counts);
}

// --- the user's controls: the popup, the badge, the commands ---------------------

const localeMessages = (locale) =>
    JSON.parse(fs.readFileSync(path.join(extensionDir, '_locales', locale, 'messages.json'), 'utf8'));
// The English text of a message, its placeholders filled in order.
function englishText(name, ...substitutions) {
    const entry = localeMessages('en')[name];
    const placeholders = entry.placeholders ?? {};
    return entry.message.replace(/\$([A-Za-z0-9_]+)\$/g, (_, key) => {
        const content = placeholders[key.toLowerCase()]?.content ?? '';
        return content.replace(/\$(\d)/g, (__, n) => substitutions[Number(n) - 1] ?? '');
    });
}

// Starts a download of each link at once from one page of the run, each in
// a frame of its own (see startDownloadsAtOnce).
async function startLinksAtOnce(session, run, links) {
    const tab = await run.browser.newPage();
    await tab.goto(`${session.origin}/page.html`, { waitUntil: 'load' });
    await tab.evaluate((all) => {
        for (const link of all) {
            const frame = document.createElement('iframe');
            frame.src = link;
            document.body.append(frame);
        }
    }, links);
}

// Where each of the links ended: handed over (received after the first
// `before` texts) or a file in the run's folder, once every link is in one
// of the two places and nothing has changed for settleMs.
async function placesOfLinks(session, run, links, before, settleMs = 2000) {
    const prefix = 'lumbrel://url:';
    const fileOf = (link) => new URL(link).pathname.split('/').pop();
    const now = () => JSON.stringify({
        handed: session.client.received().slice(before).map((r) => r.text.replace(prefix, '')).sort(),
        kept: links.filter((l) => filesIn(run.downloads).includes(fileOf(l))).sort(),
    });
    let last = now();
    let stableSince = Date.now();
    const end = Date.now() + 60000;
    for (;;) {
        await sleep(250);
        const places = now();
        if (places !== last) {
            last = places;
            stableSince = Date.now();
        }
        const { handed, kept } = JSON.parse(last);
        if ((handed.length + kept.length >= links.length && Date.now() - stableSince >= settleMs) || Date.now() > end) {
            return { handed, kept };
        }
    }
}

// Capture switched off in this browser (switchOff) keeps a listed download
// with the browser, and the badge says so, while the menu item still hands
// its link over (clickMenu(info), the browser's click); switched on again
// (switchOn) the next listed download is handed over, and the badge is
// gone. badge(run) gives the badge's text; name keeps each case's files apart.
async function expectSwitchedOffAndBack(session, name, { switchOff, switchOn, badge, clickMenu }) {
    const { client, origin, run } = session;
    await session.answeredHello();
    const before = client.received().length;
    await switchOff();
    assert.equal(await badge(run), englishText('popup_badge_off'), 'the badge while off');
    const kept = `${origin}/files/kept-by-${name}.zip`;
    await startLinksAtOnce(session, run, [kept]);
    // Long enough for a host under Wine to have answered, had it been asked.
    assert.deepEqual(await placesOfLinks(session, run, [kept], before, 2500), { handed: [], kept: [kept] });
    assert.ok(await session.completed(run, [`kept-by-${name}.zip`]), 'complete and still in the list');
    const chosen = `${origin}/files/chosen-while-off-by-${name}.zip`;
    await clickMenu(menuClick({ linkUrl: chosen, pageUrl: `${origin}/page.html` }));
    assert.deepEqual(await placesOfLinks(session, run, [chosen], before), { handed: [chosen], kept: [] }, 'the menu item');

    await switchOn();
    assert.equal(await badge(run), '', 'no badge while on');
    const handed = `${origin}/files/handed-after-${name}.zip`;
    await startLinksAtOnce(session, run, [handed]);
    assert.deepEqual(await placesOfLinks(session, run, [handed], before + 1), { handed: [handed], kept: [] });
}

// After letThrough() of the listed downloads that start together exactly
// one stays with the browser and the others are handed over; the next one
// after them is handed over too.
async function expectOneLetThrough(session, letThrough, count = 4) {
    const { client, origin, run } = session;
    await session.answeredHello();
    const before = client.received().length;
    await letThrough();
    const links = Array.from({ length: count }, (_, i) => `${origin}/files/together-${i}.zip`);
    await startLinksAtOnce(session, run, links);
    const { handed, kept } = await placesOfLinks(session, run, links, before);
    assert.equal(kept.length, 1, `exactly one with the browser: ${JSON.stringify({ handed, kept })}`);
    assert.equal(handed.length, count - 1, 'the others handed over');

    const next = `${origin}/files/after-together.zip`;
    await startLinksAtOnce(session, run, [next]);
    const after = await placesOfLinks(session, run, [next], before + handed.length);
    assert.deepEqual(after, { handed: [next], kept: [] }, 'the next one is captured again');
}

// The popup page once it has shown what the background answered: whether
// its switch is offered and checked, and its texts.
function popupView(page) {
    return waitFor('the popup ready', () => page.evaluate(() => document.body.dataset.ready === 'true' && {
        switchShown: !document.getElementById('capture-row').hidden,
        checked: document.getElementById('capture').checked,
        label: document.querySelector('label[for="capture"]').textContent,
        host: document.getElementById('host').textContent,
        clientOff: document.getElementById('client-off').hidden ? null : document.getElementById('client-off').textContent,
        options: document.getElementById('options').textContent,
    }).catch(() => false));
}

// Turns the popup's switch with the keyboard (focus, then space), as its
// user may, and waits until the background has stored it.
// What the popup shows while capture is on and the host answers.
function popupViewWhileOn() {
    return {
        switchShown: true, checked: true, label: englishText('popup_capture_here'),
        host: englishText('popup_host_answers', manifest.version), clientOff: null,
        options: englishText('popup_options'),
    };
}

// The ways of switching capture in this browser, each [way, name, flip]:
// the popup's switch (openPopup(run) gives its page) and the command
// (command(run, name) calls it as the command event does).
function captureSwitches(session, openPopup, command) {
    return [
        ['the popup\'s switch', 'popup', async () => {
            const page = await openPopup(session.run);
            try {
                await popupView(page);
                await pressPopupSwitch(page);
            } finally {
                await page.close();
            }
        }],
        ['the command', 'command', () => command(session.run, 'toggle-capture')],
    ];
}

async function pressPopupSwitch(page) {
    const was = await page.evaluate(() => document.getElementById('capture').checked);
    await page.focus('#capture');
    await page.keyboard.press(' ');
    await waitFor('the switch stored', () => page.evaluate((w) => {
        const capture = document.getElementById('capture');
        return !capture.disabled && capture.checked !== w;
    }, was));
}

module.exports = {
    bridgeExe, extensionDir, manifest, hostName, notInstalled, chromiumExtensionId, scratch,
    startServer, ClientStandIn, hostManifest, waitFor, sleep, filesIn, menuClick, Session,
    refusedNotices, expectPrivateDownloadKept, expectRefusedLinksTold,
    startDownloadsAtOnce, placesOf, expectEachInOnePlace, lateHostManifest, lateHostAnswers,
    warmHost,
    germanEnvironment, germanTexts, expectGermanBrowser, expectGermanMenuItem, expectGermanRefusals,
    expectGermanNotInstalled,
    englishText, popupViewWhileOn, captureSwitches, startLinksAtOnce, placesOfLinks, expectSwitchedOffAndBack, expectOneLetThrough, popupView,
    pressPopupSwitch,
    optionsKey, clickLinkOn, expectOptionsPageSaves, expectListedSitesKept, expectSmallDownloadKept, expectPrivateDownloadOptedIn,
};
