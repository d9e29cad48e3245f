// The extension's rules of the user's options, as plain values, without a
// browser: which site a user's entry names, which downloads are on a listed
// site, the size rule, and the options read from hostile stored values.
// Usage: node --test rules_test.js
'use strict';

const assert = require('node:assert/strict');
const test = require('node:test');
const path = require('node:path');
const rules = require(path.join(__dirname, '..', '..', '..', 'bridge', 'extension', 'rules.js'));

test('an entry names a host as URL parsing writes a download\'s host', () => {
    const cases = [
        ['example.com', 'example.com'],
        ['  Example.COM  ', 'example.com'],
        ['example.com.', 'example.com'],
        ['*.example.com', 'example.com'],
        ['https://Downloads.Example.com:8443/files/a.zip?x=1#f', 'downloads.example.com'],
        ['example.com/files', 'example.com'],
        ['example.com:8080', 'example.com'],
        ['ftp://mirror.example.org/pub', 'mirror.example.org'],
        ['user:secret@example.net', 'example.net'],
        ['bücher.de', 'xn--bcher-kva.de'],
        ['BÜCHER.de', 'xn--bcher-kva.de'],
        ['127.0.0.1', '127.0.0.1'],
        ['0x7f.1', '127.0.0.1'],
        ['[::1]', '[::1]'],
        ['[0:0::1]:8080', '[::1]'],
        ['localhost', 'localhost'],
    ];
    for (const [entry, site] of cases) assert.equal(rules.siteOf(entry), site, entry);
});

test('an entry that names no single host is no site', () => {
    for (const entry of ['', '   ', '*', '*.', '.', '..', '.example.com', 'a.*.com', '*.*.example.com', '%2A', 'a%2Ab.com', 'a!b.com', 'a$b.com', 'a..b.com', 'exa mple.com',
        'http://', 'http://:8080/', 'example.123', '[::1', 'a'.repeat(254) + '.com', 'x'.repeat(3000), null, 7, {}]) {
        assert.equal(rules.siteOf(entry), null, JSON.stringify(entry));
    }
});

test('a text of sites: one a line, each once, the unreadable lines told', () => {
    assert.deepEqual(rules.sitesOfText('example.com\r\n\n  *.Example.com\rfiles.example.org\n*\nhttp://\n'),
        { sites: ['example.com', 'files.example.org'], unreadable: ['*', 'http://'] });
    assert.deepEqual(rules.sitesOfText(''), { sites: [], unreadable: [] });
});

// A download's item with its addresses as the browsers report them.
const item = (url, more = {}) => ({ url, ...more });

test('a site covers itself and its subdomains, not names that only end like it', () => {
    const cases = [
        ['example.com', 'https://example.com/a.zip', true],
        ['example.com', 'https://a.b.example.com/a.zip', true],
        ['example.com', 'https://EXAMPLE.com./a.zip', true],
        ['example.com', 'https://badexample.com/a.zip', false],
        ['example.com', 'https://example.com.evil.net/a.zip', false],
        ['example.com', 'https://evil.net/example.com/a.zip', false],
        ['example.com', 'https://evil.net/a.zip?from=example.com', false],
        ['example.com', 'https://example.com@evil.net/a.zip', false],
        ['example.com', 'https://evil.net#.example.com', false],
        ['a.example.com', 'https://example.com/a.zip', false],
        ['xn--bcher-kva.de', 'https://shop.bücher.de/a.zip', true],
        ['com', 'https://example.com/a.zip', true],
        ['127.0.0.1', 'http://127.0.0.1:8080/a.zip', true],
        ['127.0.0.1', 'http://0177.0.0.1/a.zip', true],
        ['0.0.1', 'http://127.0.0.1/a.zip', false],
        ['0.1', 'http://10.0.0.1/a.zip', false],
        ['[::1]', 'http://[::1]:8080/a.zip', true],
        ['localhost', 'http://127.0.0.1/a.zip', false],
    ];
    for (const [entry, url, listed] of cases) {
        const site = rules.siteOf(entry);
        assert.ok(site !== null, entry);
        assert.equal(rules.isOnListedSite(item(url), [site]), listed, `${entry} for ${url}`);
    }
});

test('a download is on a listed site by its address, its final address or the page it came from', () => {
    const sites = ['example.com'];
    const elsewhere = 'https://cdn.net/a.zip';
    assert.equal(rules.isOnListedSite(item(elsewhere), sites), false);
    assert.equal(rules.isOnListedSite(item(elsewhere, { finalUrl: 'https://dl.example.com/a.zip' }), sites), true);
    assert.equal(rules.isOnListedSite(item('https://example.com/get', { finalUrl: elsewhere }), sites), true);
    assert.equal(rules.isOnListedSite(item(elsewhere, { referrer: 'https://www.example.com/' }), sites), true);
    for (const referrer of ['', 'about:client', 'not a url', undefined, 42]) {
        assert.equal(rules.isOnListedSite(item(elsewhere, { referrer, finalUrl: '' }), sites), false, String(referrer));
    }
    assert.equal(rules.isOnListedSite(item(elsewhere), []), false);
});

test('a download known to be smaller than the minimum stays; an unknown size does not', () => {
    const cases = [
        // totalBytes, fileSize, minimum, below
        [1023, undefined, 1024, true],
        [1024, undefined, 1024, false],
        [1025, undefined, 1024, false],
        [1, undefined, 0, false],
        [-1, undefined, 1024, false],
        [0, undefined, 1024, false],
        [undefined, undefined, 1024, false],
        [NaN, undefined, 1024, false],
        ['12', undefined, 1024, false],
        [-1, 10, 1024, true],
        [-1, -1, 1024, false],
        [5 * 1024 * 1024, 10, 1024, false],
    ];
    for (const [totalBytes, fileSize, minimum, below] of cases) {
        assert.equal(rules.isBelowMinimum({ url: 'https://a.net/x.zip', totalBytes, fileSize }, minimum), below,
            `${totalBytes}/${fileSize} against ${minimum}`);
    }
});

test('stored options are read defensively: anything wrong is the default', () => {
    const defaults = { sites: [], minimumBytes: 0, capturePrivate: false };
    for (const stored of [undefined, null, 'options', 42, [], {}, { sites: 'example.com', minimumBytes: '2048', capturePrivate: 'yes' },
        { minimumBytes: -5 }, { minimumBytes: Infinity }, { minimumBytes: NaN }, { capturePrivate: 1 }]) {
        assert.deepEqual(rules.optionsFrom(stored), defaults, JSON.stringify(stored));
    }
    assert.deepEqual(rules.optionsFrom({ sites: ['Example.com', 'example.com.', 7, '*', 'b.org'], minimumBytes: 1536.7, capturePrivate: true }),
        { sites: ['example.com', 'b.org'], minimumBytes: 1536, capturePrivate: true });
    const many = Array.from({ length: 5000 }, (_, i) => `s${i}.example.com`);
    assert.equal(rules.optionsFrom({ sites: many }).sites.length, 1000);
});

test('the options only ever keep a download with the browser, private ones unless opted in', () => {
    const options = (more) => rules.optionsFrom({ sites: ['example.com'], minimumBytes: 1024, ...more });
    const big = { url: 'https://cdn.net/a.zip', totalBytes: 4096 };
    assert.equal(rules.keptByOptions(big, options()), null);
    assert.equal(rules.keptByOptions({ ...big, referrer: 'https://example.com/' }, options()), 'site');
    assert.equal(rules.keptByOptions({ ...big, totalBytes: 10 }, options()), 'size');
    assert.equal(rules.keptByOptions({ ...big, incognito: true }, options()), 'private');
    assert.equal(rules.keptByOptions({ ...big, incognito: true }, options({ capturePrivate: true })), null);
    assert.equal(rules.keptByOptions({ ...big, incognito: true, totalBytes: 10 }, options({ capturePrivate: true })), 'size');
    assert.equal(rules.keptByOptions({ ...big, incognito: true }, rules.optionsFrom(undefined)), 'private');
    assert.equal(rules.keptByOptions({ ...big, incognito: 'true' }, rules.optionsFrom(undefined)), null);
});

test('a minimum size typed in a unit and shown again', () => {
    const typed = [
        ['', 'KB', 0], ['0', 'MB', 0], ['1', 'KB', 1024], [' 1,5 ', 'KB', 1536], ['1.5', 'MB', 1572864], [2, 'MB', 2097152],
        ['-1', 'KB', null], ['ten', 'KB', null], ['1e400', 'KB', null], ['1', 'GB', null], ['1', 'toString', null],
        ['Infinity', 'MB', null],
    ];
    for (const [amount, unit, bytes] of typed) assert.equal(rules.bytesOf(amount, unit), bytes, `${amount} ${unit}`);
    const shown = [[0, 0, 'KB'], [1024, 1, 'KB'], [1536, 1.5, 'KB'], [1048576, 1, 'MB'], [1572864, 1536, 'KB'], [100, 0.098, 'KB']];
    for (const [bytes, amount, unit] of shown) assert.deepEqual(rules.sizeForShowing(bytes), { amount, unit }, String(bytes));
    for (const bytes of [1024, 1536, 1048576, 3 * 1048576, 1572864]) {
        const { amount, unit } = rules.sizeForShowing(bytes);
        assert.equal(rules.bytesOf(String(amount), unit), bytes, `${bytes} again`);
    }
});
