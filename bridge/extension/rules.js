// The user's options and the rules they make, as plain values: which
// downloads stay with the browser whatever the client would capture. Loaded
// before background.js (Firefox's background scripts, Chromium's
// importScripts) and by options.js; under Node it exports the same names.
// The options can only leave more downloads with the browser, never capture
// one that the client's own settings would not.
'use strict';

// The stored options live under this one key of storage.local.
const kOptionsKey = 'options';

// Bounds on what the stored options may hold, so that a corrupted or huge
// value costs nothing at each download.
const kMaxSites = 1000;
const kMaxSiteLength = 253;

const kSizeUnits = Object.freeze({ KB: 1024, MB: 1024 * 1024 });

function isIpAddress(host) {
    return host.startsWith('[') || /^\d+\.\d+\.\d+\.\d+$/.test(host);
}

// The host name that a user's entry names, in the form URL parsing gives a
// download's host (lower case, international names in punycode, IPv4 in
// dotted decimal, IPv6 in brackets), without a trailing dot; null when the
// entry names none. An address pasted whole counts by its host, and "*."
// in front means the same as the name alone, which covers its subdomains.
function siteOf(entry) {
    if (typeof entry !== 'string') return null;
    let text = entry.trim();
    if (text === '' || text.length > 2048) return null;
    if (text.startsWith('*.')) text = text.slice(2);
    let host;
    try {
        host = new URL(/^[a-z][a-z0-9+.-]*:\/\//i.test(text) ? text : `http://${text}`).hostname;
    } catch (e) {
        return null;
    }
    if (host.endsWith('.')) host = host.slice(0, -1);
    // Only what a host name or an IP address is made of: parsers differ on
    // the rest (Chromium writes "*" as "%2A", Node leaves it).
    if (host.length > kMaxSiteLength || !/^([a-z0-9_-]+(\.[a-z0-9_-]+)*|\[[0-9a-f:.]+\])$/.test(host)) return null;
    return host;
}

// The sites of a text with one entry a line: each once, in their order, and
// the lines that name no site.
function sitesOfText(text) {
    const sites = [];
    const unreadable = [];
    for (const line of String(text).split(/\r\n|\r|\n/)) {
        if (line.trim() === '') continue;
        const site = siteOf(line);
        if (site === null) unreadable.push(line.trim());
        else if (!sites.includes(site)) sites.push(site);
    }
    return { sites, unreadable };
}

// The host of a URL as the matching compares it; null for none.
function hostOf(url) {
    if (typeof url !== 'string' || url === '') return null;
    try {
        const host = new URL(url).hostname;
        return host.endsWith('.') ? host.slice(0, -1) : host;
    } catch (e) {
        return null;
    }
}

// Whether host is site or one of its subdomains; an IP address only itself.
function hostIsSite(host, site) {
    if (host === null || host === '') return false;
    if (host === site) return true;
    return !isIpAddress(site) && !isIpAddress(host) && host.endsWith(`.${site}`);
}

// The addresses of a download that name its site, as the browser reports
// them: where it was asked for, where it came from after redirects
// (Chromium's finalUrl) and the page that led to it (the referrer, which a
// page's referrer policy may shorten to its origin or leave out).
function addressesOf(item) {
    return [item?.url, item?.finalUrl, item?.referrer].filter((a) => typeof a === 'string' && a !== '');
}

function isOnListedSite(item, sites) {
    const hosts = addressesOf(item).map(hostOf);
    return sites.some((site) => hosts.some((host) => hostIsSite(host, site)));
}

// The download's size when the browser knows it already (from the
// response's Content-Length), else null. Both browsers report -1 for an
// unknown size; 0 is taken for unknown too, as a browser may report it
// before the headers are read.
function knownSizeOf(item) {
    for (const size of [item?.totalBytes, item?.fileSize]) {
        if (Number.isFinite(size) && size > 0) return size;
    }
    return null;
}

function isBelowMinimum(item, minimumBytes) {
    const size = knownSizeOf(item);
    return minimumBytes > 0 && size !== null && size < minimumBytes;
}

// The options from what storage holds, each value checked: anything
// missing, of the wrong type or out of range is the default.
function optionsFrom(stored) {
    const value = stored !== null && typeof stored === 'object' ? stored : {};
    const sites = Array.isArray(value.sites)
        ? [...new Set(value.sites.slice(0, kMaxSites).map(siteOf).filter((s) => s !== null))]
        : [];
    const minimumBytes = Number.isFinite(value.minimumBytes) && value.minimumBytes > 0
        ? Math.floor(value.minimumBytes) : 0;
    return { sites, minimumBytes, capturePrivate: value.capturePrivate === true };
}

// Why a download stays with the browser by the user's options, or null when
// they leave it to the client's settings: 'site', 'size' or 'private'.
function keptByOptions(item, options) {
    if (item?.incognito === true && !options.capturePrivate) return 'private';
    if (isOnListedSite(item, options.sites)) return 'site';
    if (isBelowMinimum(item, options.minimumBytes)) return 'size';
    return null;
}

// A size in bytes as the options page shows it: a number and a unit.
function sizeForShowing(bytes) {
    if (!(bytes > 0)) return { amount: 0, unit: 'KB' };
    if (bytes % kSizeUnits.MB === 0) return { amount: bytes / kSizeUnits.MB, unit: 'MB' };
    return { amount: Math.round((bytes / kSizeUnits.KB) * 1000) / 1000, unit: 'KB' };
}

// The bytes of an amount typed in a unit; null when it is not a size.
function bytesOf(amount, unit) {
    const text = String(amount).trim().replace(',', '.');
    if (text === '') return 0;
    const number = Number(text);
    if (!Number.isFinite(number) || number < 0 || !Object.hasOwn(kSizeUnits, unit)) return null;
    const bytes = Math.round(number * kSizeUnits[unit]);
    return bytes <= Number.MAX_SAFE_INTEGER ? bytes : null;
}

if (typeof module === 'object' && module.exports) {
    module.exports = {
        kOptionsKey, siteOf, sitesOfText, hostOf, hostIsSite, isOnListedSite, knownSizeOf,
        isBelowMinimum, optionsFrom, keptByOptions, sizeForShowing, bytesOf,
    };
}
