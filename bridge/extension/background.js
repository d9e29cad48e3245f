// The extension's one script: the service worker in Chromium-based browsers,
// the background script in Firefox. It asks the local host (KemraBridge.exe,
// native messaging) whether a download is Vontara's, and hands links from the
// context menu to it. Nothing but a download's address and file name, or the
// chosen link, ever leaves the browser, and only to that host.
'use strict';

const api = globalThis.browser ?? globalThis.chrome;

// The rules of the user's options; Firefox loads rules.js before this script.
if (typeof importScripts === 'function') importScripts('rules.js');

const kHostName = 'vontara.kemra_bridge';
// A download waits for the host this long at most, then goes on in the browser.
const kAnswerWithinMs = 2000;
// An idle connection is closed, so that no host process stays around for nothing.
const kIdleCloseMs = 30000;
// A host that has answered nothing for this long while requests wait is
// taken for stuck, and its connection closed.
const kHostStuckMs = 30000;
const kMenuItemId = 'vontara-download-with';
const kDownloadNoticeId = 'vontara-not-installed';
// Why the host did not take a link from the menu, by the reason it gave.
const kRefusedNotices = {
    'scheme': () => text('notice_refused_scheme'),
    'too long': () => text('notice_refused_too_long'),
};

// --- texts ----------------------------------------------------------------------

// Every text the user sees comes from _locales, in the browser's language;
// the browser takes a message that its language lacks from the default
// locale (English). A name that no locale has gives the name itself, so that
// the fault shows rather than an empty notice (the locales' test keeps it
// from shipping).
function text(name, ...substitutions) {
    return api.i18n.getMessage(name, substitutions) || name;
}

// --- the host -----------------------------------------------------------------

// A failure to reach the host at all (not installed, not allowed, exited
// before it answered), as opposed to a slow or refusing host.
class HostUnreachable extends Error {}

// One connection, opened when needed; the host answers requests in order, so
// replies are matched with the oldest waiting request.
//
// A download ends at the client or in the browser, never both and never
// neither, however many wait at once:
// - each request carries its deadline, the moment this side gives it up
//   (Date.now() based; the host reads the same system clock). The host hands
//   a capture off only while a margin is left before it, so the reply is
//   normally back before the deadline, and a backlog that waited too long is
//   answered "not captured" without any hand-off;
// - a time-out gives back only its own request (the download goes on in the
//   browser) and leaves it in the queue, so that the host's late reply still
//   finds it: a late "captured" (a hand-off slower than the host's margin)
//   removes the download from the browser again (lateReply);
// - the connection is closed only when the host has answered nothing for
//   kHostStuckMs, not at the first time-out: closing it while the host is
//   handing off the request in hand would lose that late reply. The requests
//   still queued then are long past their deadlines, which the host refuses.
let port = null;
let waiting = [];
let idleTimer = null;
let stuckTimer = null;

function closeConnection(error) {
    const pending = waiting;
    waiting = [];
    clearTimeout(idleTimer);
    clearTimeout(stuckTimer);
    if (port) {
        const closing = port;
        port = null;
        try { closing.disconnect(); } catch (e) { /* already gone */ }
    }
    for (const request of pending) request.fail(error);
}

// Closes the connection when the host answers none of the waiting requests
// for kHostStuckMs; restarted at each reply.
function closeWhenStuck() {
    clearTimeout(stuckTimer);
    stuckTimer = setTimeout(() => closeConnection(new Error('the host is stuck')), kHostStuckMs);
}

// Closes the connection once it has stayed without requests for kIdleCloseMs.
function closeWhenIdle() {
    clearTimeout(idleTimer);
    idleTimer = setTimeout(() => { if (waiting.length === 0) closeConnection(new Error('idle')); }, kIdleCloseMs);
}

function connection() {
    if (port) return port;
    const opened = api.runtime.connectNative(kHostName);
    opened.onMessage.addListener((reply) => {
        if (port !== opened) return;
        const request = waiting.shift();
        if (request) request.answer(reply);
        if (waiting.length === 0) {
            clearTimeout(stuckTimer);
            closeWhenIdle();
        } else {
            closeWhenStuck();
        }
    });
    opened.onDisconnect.addListener((gone) => {
        if (port !== opened) return;
        port = null;
        const reason = gone?.error?.message ?? api.runtime.lastError?.message ?? 'the host has gone';
        closeConnection(new HostUnreachable(reason));
    });
    port = opened;
    return port;
}

// The host's reply to request, or a rejection: HostUnreachable, or an Error
// when it has not answered within kAnswerWithinMs. A reply that comes after
// that goes to lateReply, when given.
function ask(request, lateReply) {
    clearTimeout(idleTimer);
    return new Promise((resolve, reject) => {
        const asked = { ...request, deadline: Date.now() + kAnswerWithinMs };
        let settled = false;
        const entry = {
            answer(reply) {
                clearTimeout(giveBack);
                if (!settled) {
                    settled = true;
                    resolve(reply);
                } else if (lateReply) {
                    lateReply(reply);
                }
            },
            fail(error) {
                clearTimeout(giveBack);
                if (!settled) {
                    settled = true;
                    reject(error);
                }
            },
        };
        const giveBack = setTimeout(() => {
            settled = true;
            reject(new Error('no answer in time'));
        }, kAnswerWithinMs);
        waiting.push(entry);
        if (waiting.length === 1) closeWhenStuck();
        try {
            connection().postMessage(asked);
        } catch (e) {
            closeConnection(new HostUnreachable(String(e?.message ?? e)));
        }
    });
}

// --- the not-installed notice ----------------------------------------------------

// Shown at most once per browser session for downloads. A service worker may
// be stopped and started many times in one session, so the mark lives in the
// extension's own IndexedDB and is cleared when the browser starts.
function sessionMark(action) {
    return new Promise((resolve) => {
        let open;
        try {
            open = indexedDB.open('vontara-session', 1);
        } catch (e) {
            resolve(false);
            return;
        }
        open.onupgradeneeded = () => open.result.createObjectStore('marks');
        open.onerror = () => resolve(false);
        open.onsuccess = () => {
            const db = open.result;
            const store = db.transaction('marks', action === 'read' ? 'readonly' : 'readwrite').objectStore('marks');
            const done = action === 'read' ? store.get('notice') : action === 'set' ? store.put(true, 'notice') : store.delete('notice');
            done.onsuccess = () => { db.close(); resolve(action === 'read' ? done.result === true : true); };
            done.onerror = () => { db.close(); resolve(false); };
        };
    });
}

function showNotInstalled(id) {
    const options = {
        type: 'basic',
        iconUrl: api.runtime.getURL('icons/icon-128.png'),
        title: text('notice_title'),
        message: text('notice_not_installed'),
    };
    return id === undefined ? api.notifications.create(options) : api.notifications.create(id, options);
}

let downloadNotice = null;  // this worker's one check, so that parallel downloads share it
function noticeForDownloads() {
    downloadNotice ??= (async () => {
        if (await sessionMark('read')) return;
        await sessionMark('set');
        await showNotInstalled(kDownloadNoticeId);
    })().catch(() => {});
    return downloadNotice;
}

// A notice of its own at each refused use of the menu; a refusal without a
// reason the extension knows shows none.
function showRefused(reason) {
    if (!Object.hasOwn(kRefusedNotices, reason)) return Promise.resolve();
    return api.notifications.create({
        type: 'basic',
        iconUrl: api.runtime.getURL('icons/icon-128.png'),
        title: text('notice_title'),
        message: kRefusedNotices[reason](),
    });
}

// --- the user's options ---------------------------------------------------------------

// The options page's settings, read at each download: a service worker
// restarted since a change has no copy to trust, and storage.local answers
// from the profile. Storage that fails leaves the defaults.
async function currentOptions() {
    try {
        const stored = await api.storage.local.get(kOptionsKey);
        return optionsFrom(stored?.[kOptionsKey]);
    } catch (e) {
        return optionsFrom(undefined);
    }
}

// Whether a download stays with the browser by the user's options: one from
// a private window (both browsers mark its item "incognito") unless the user
// lets those go to the client, since a private download handed over enters
// the client's history; one from a site the user listed; one known to be
// smaller than the user's minimum. Where the item's size is unknown and a
// minimum is set, the browser's current item is asked for it when
// refreshSize is given.
async function staysWithBrowser(item, refreshSize) {
    const options = await currentOptions();
    let seen = item;
    if (options.minimumBytes > 0 && refreshSize && knownSizeOf(item) === null) seen = await refreshSize(item);
    return keptByOptions(seen, options) !== null;
}

// The item with the size the browser knows now: Firefox's onCreated reports
// -1 also when the server sent the length, which downloads.search gives at
// once (measured in Firefox ESR 153).
async function withCurrentSize(item) {
    const [now] = await api.downloads.search({ id: item.id }).catch(() => []);
    return now ? { ...item, totalBytes: now.totalBytes, fileSize: now.fileSize } : item;
}

// --- the user's controls: the toolbar button, its popup, the commands ------------

// Both only ever leave more downloads with the browser: the client's switch
// and capture list, which the host reads, stay the master settings.
const kCaptureKey = 'captureInBrowser';        // false: ask the host about no download
const kLetThroughKey = 'letNextThroughUntil';  // Date.now() until which the next one stays
const kLetThroughMs = 60000;
const kToggleCommand = 'toggle-capture';
const kLetThroughCommand = 'let-next-through';
const kControlsNoticeId = 'vontara-controls';

async function capturesInBrowser() {
    try {
        const stored = await api.storage.local.get(kCaptureKey);
        return stored[kCaptureKey] !== false;
    } catch (e) {
        return true;  // as if never switched off: the client's own switch still rules
    }
}

// The badge and tooltip say when capture is off in this browser.
async function showCaptureState() {
    const on = await capturesInBrowser();
    try {
        await api.action.setBadgeBackgroundColor({ color: '#5f6368' });
        await api.action.setBadgeText({ text: on ? '' : text('popup_badge_off') });
        await api.action.setTitle({ title: text(on ? 'popup_action_title' : 'popup_action_title_off') });
    } catch (e) { /* a browser without a toolbar button */ }
}

async function setCaptureInBrowser(on) {
    await api.storage.local.set({ [kCaptureKey]: on === true });
    await showCaptureState();
    return on === true;
}

// The "let the next one through" state is stored with its expiry, so that it
// outlives a stopped service worker, and read and consumed one caller at a
// time: of downloads that start together exactly one takes it.
let letThroughTurn = Promise.resolve();
function inLetThroughTurn(step) {
    const result = letThroughTurn.then(step);
    letThroughTurn = result.catch(() => {});
    return result;
}

function letNextThrough() {
    return inLetThroughTurn(() => api.storage.local.set({ [kLetThroughKey]: Date.now() + kLetThroughMs }));
}

// Whether a download takes the waiting "let the next one through"; an
// expired one (or one further ahead than it can have been set) is dropped.
function takesLetThrough() {
    return inLetThroughTurn(async () => {
        const until = (await api.storage.local.get(kLetThroughKey))[kLetThroughKey];
        if (until === undefined) return false;
        await api.storage.local.remove(kLetThroughKey);
        const now = Date.now();
        return typeof until === 'number' && until > now && until <= now + kLetThroughMs;
    }).catch(() => false);
}

// Whether the user's controls keep a download that the host would otherwise
// be asked about with the browser. Called last of the rules, so that only a
// download that would have been asked about takes "let the next one through".
async function leftWithBrowser() {
    if (!(await capturesInBrowser())) return true;
    return takesLetThrough();
}

function showControlsNotice(message) {
    return api.notifications.create(kControlsNoticeId, {
        type: 'basic',
        iconUrl: api.runtime.getURL('icons/icon-128.png'),
        title: text('notice_title'),
        message: text(message),
    }).catch(() => {});
}

async function onCommand(command) {
    if (command === kToggleCommand) {
        const on = await setCaptureInBrowser(!(await capturesInBrowser()));
        await showControlsNotice(on ? 'command_capture_on_notice' : 'command_capture_off_notice');
    } else if (command === kLetThroughCommand) {
        await letNextThrough();
        await showControlsNotice('command_let_through_notice');
    }
}

// What the popup shows of the host: whether it answers, the client's
// version and whether the client's own switch is on.
async function hostState() {
    try {
        const reply = await ask({ type: 'hello' });
        const version = typeof reply?.version === 'string' ? reply.version : '';
        return { answers: true, version, enabled: reply?.enabled === true };
    } catch (e) {
        return { answers: false, installed: !(e instanceof HostUnreachable) };
    }
}

// The popup's requests; only the extension's own pages send any.
function onPopupMessage(message, sender, reply) {
    if (sender?.id !== api.runtime.id || !String(sender?.url ?? '').startsWith(api.runtime.getURL(''))) return false;
    const answers = {
        'capture-state': () => capturesInBrowser(),
        'set-capture': () => setCaptureInBrowser(message.on === true),
        'host-state': () => hostState(),
    };
    if (!Object.hasOwn(answers, message?.type)) return false;
    answers[message.type]().then(reply, () => reply(undefined));
    return true;  // reply is called later
}

api.runtime.onMessage.addListener(onPopupMessage);
api.commands.onCommand.addListener((command) => { onCommand(command); });
api.storage.onChanged.addListener((changes, area) => {
    if (area === 'local' && Object.hasOwn(changes, kCaptureKey)) showCaptureState();
});
showCaptureState();

// --- downloads ----------------------------------------------------------------------

function isWebAddress(url) {
    try {
        return ['http:', 'https:', 'ftp:'].includes(new URL(url).protocol);
    } catch (e) {
        return false;
    }
}

// Whether the host took the download; false whenever it did not say so.
// When it says so only after the download was given back to the browser,
// capturedLate is called.
async function isCaptured(url, filename, capturedLate) {
    const request = { type: 'capture', url };
    if (typeof filename === 'string' && filename !== '') request.filename = filename;
    try {
        const reply = await ask(request, (late) => { if (late?.captured === true) capturedLate(); });
        return reply?.captured === true;
    } catch (e) {
        if (e instanceof HostUnreachable) noticeForDownloads();
        return false;
    }
}

async function ignoreFailure(promise) {
    try { await promise; } catch (e) { /* the download may be gone already */ }
}

// Takes a download that the client has out of the browser: cancelled, its
// file removed when it was already written (cancel then fails), erased.
async function removeDownload(id) {
    await ignoreFailure(api.downloads.cancel(id));
    const [now] = await api.downloads.search({ id }).catch(() => []);
    if (now && (now.state === 'complete' || now.exists)) await ignoreFailure(api.downloads.removeFile(id));
    await ignoreFailure(api.downloads.erase({ id }));
}

// Chromium-based browsers hold a download here until the listener answers:
// the file is not written under its name before that.
function onDeterminingFilename(item, suggest) {
    const url = item.finalUrl || item.url;
    if (!isWebAddress(url)) return false;
    (async () => {
        let captured = false;
        try {
            if (await staysWithBrowser(item)) return;
            if (await leftWithBrowser()) return;
            captured = await isCaptured(url, item.filename, () => removeDownload(item.id));
            if (captured) {
                await ignoreFailure(api.downloads.cancel(item.id));
                await ignoreFailure(api.downloads.erase({ id: item.id }));
            }
        } finally {
            if (!captured) suggest();
        }
    })();
    return true;  // suggest is called later
}

// Firefox has no such event: the download runs while the host decides, and a
// small one may be complete by then; its file is then removed.
async function onCreated(item) {
    const url = item.finalUrl || item.url;
    if (!isWebAddress(url) || await staysWithBrowser(item, withCurrentSize)) return;
    if (await leftWithBrowser()) return;
    const remove = () => removeDownload(item.id);
    if (await isCaptured(url, item.filename, remove)) await remove();
}

if (api.downloads.onDeterminingFilename) {
    api.downloads.onDeterminingFilename.addListener(onDeterminingFilename);
} else {
    api.downloads.onCreated.addListener(onCreated);
}

// --- the context menu -----------------------------------------------------------------

// The item's title marks its access key with "&", as Internet Explorer's entry
// "Download with &Vontara" does: Firefox documents this for the title of
// menus.create() (the & not shown, "&&" for a literal &), and Chromium-based
// browsers read the title the same way, so no browser shows the &.
async function createMenu() {
    await api.contextMenus.removeAll();
    api.contextMenus.create({ id: kMenuItemId, title: text('menu_download_with'), contexts: ['link', 'image'] });
}

// The link's address; for an image inside a link the link's, else the image's.
// Also in a private window: choosing the item is the user's own request to
// hand this link over, unlike a download that the extension would capture.
async function onMenuClicked(info) {
    if (info.menuItemId !== kMenuItemId) return;
    const link = info.linkUrl || (info.mediaType === 'image' ? info.srcUrl : undefined);
    if (typeof link !== 'string' || link === '') return;
    try {
        const reply = await ask({ type: 'addLink', url: link });
        if (reply?.handed === false) await showRefused(reply.reason).catch(() => {});
    } catch (e) {
        if (e instanceof HostUnreachable) await showNotInstalled().catch(() => {});
    }
}

api.contextMenus.onClicked.addListener(onMenuClicked);
api.runtime.onInstalled.addListener(() => {
    createMenu();
    showCaptureState();
    sessionMark('clear');
});
api.runtime.onStartup.addListener(() => {
    createMenu();
    showCaptureState();
    sessionMark('clear');
});
