// The extension's texts in _locales, without a browser: every language has
// exactly the messages of the default one (English), each with the same
// placeholders and substitutions and, where English marks a menu access key,
// one of its own; every message that the manifest and the extension's
// scripts and pages name exists; the manifest's texts fit the stores in every
// language. Each check also runs on small broken extensions, to show that it
// finds what it is for.
// Usage: node locales_test.js [EXTENSION_DIR]
'use strict';

const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const test = require('node:test');

const extensionDir = process.argv[2] ?? path.join(__dirname, '..', '..', '..', 'bridge', 'extension');

// --- reading an extension ---------------------------------------------------------

// The manifest, each locale's messages (a folder's file that does not parse
// is kept as its error) and the text of every script, page and style sheet.
function readExtension(dir) {
    const manifest = JSON.parse(fs.readFileSync(path.join(dir, 'manifest.json'), 'utf8'));
    const locales = {};
    const localesDir = path.join(dir, '_locales');
    for (const name of fs.existsSync(localesDir) ? fs.readdirSync(localesDir) : []) {
        const file = path.join(localesDir, name, 'messages.json');
        try {
            locales[name] = JSON.parse(fs.readFileSync(file, 'utf8'));
        } catch (e) {
            locales[name] = new Error(`${name}/messages.json: ${e.message}`);
        }
    }
    const sources = {};
    const walk = (folder) => {
        for (const entry of fs.readdirSync(folder, { withFileTypes: true })) {
            const full = path.join(folder, entry.name);
            if (entry.isDirectory()) {
                if (full !== localesDir) walk(full);
            } else if (/\.(js|mjs|html|css)$/.test(entry.name)) {
                sources[path.relative(dir, full)] = fs.readFileSync(full, 'utf8');
            }
        }
    };
    walk(dir);
    return { manifest, locales, sources };
}

// --- what a message holds -----------------------------------------------------------

// The browsers read "$$" as a literal $, "$name$" as a placeholder (names in
// any case) and "$1" to "$9" as the substitutions given to getMessage, also
// inside a placeholder's content.
function references(text) {
    const names = new Set();
    const substitutions = new Set();
    for (const [, name, number] of text.matchAll(/\$\$|\$([A-Za-z0-9_@]+)\$|\$([1-9])/g)) {
        if (name !== undefined) names.add(name.toLowerCase());
        if (number !== undefined) substitutions.add(number);
    }
    return { names, substitutions };
}

// What the text of a message needs from its caller and its own entry: the
// placeholders it names and the substitutions it shows, directly or through
// their content.
function signature(entry) {
    const { names, substitutions } = references(entry.message);
    const declared = Object.fromEntries(Object.entries(entry.placeholders ?? {})
        .map(([name, placeholder]) => [name.toLowerCase(), placeholder?.content]));
    for (const name of names) {
        if (typeof declared[name] === 'string') for (const n of references(declared[name]).substitutions) substitutions.add(n);
    }
    return { names: [...names].sort(), declared: Object.keys(declared).sort(), substitutions: [...substitutions].sort() };
}

// The access keys that a menu title marks: each "&" before anything but a
// second "&" (which shows one &). The browsers take the first and hide the
// others; one before "%s", a blank or the end sets none.
function accessKeys(text) {
    return [...text.matchAll(/&(&|.|$)/gsu)].filter(([, next]) => next !== '&').map(([, next]) => next);
}

// --- the checks ------------------------------------------------------------------------

// Each check gives the problems it finds in an extension read as above, one
// text each; none for a sound one.

function checkLocaleFiles({ manifest, locales }) {
    const problems = [];
    const defaultLocale = manifest.default_locale;
    if (typeof defaultLocale !== 'string') return ['the manifest has no default_locale'];
    if (!Object.hasOwn(locales, defaultLocale)) problems.push(`no messages for the default locale ${defaultLocale}`);
    for (const [locale, messages] of Object.entries(locales)) {
        // The browsers take folders named as "de" or "pt_BR", with an underscore.
        if (!/^[a-z]{2,3}(_[A-Z]{2}|_[0-9]{3})?$/.test(locale)) problems.push(`${locale}: not a locale folder name`);
        if (messages instanceof Error) {
            problems.push(messages.message);
            continue;
        }
        const seen = new Map();
        for (const [name, entry] of Object.entries(messages)) {
            if (!/^[A-Za-z0-9_@]+$/.test(name) || name.startsWith('@@')) problems.push(`${locale}: ${name}: not a message name`);
            const folded = name.toLowerCase();
            if (seen.has(folded)) problems.push(`${locale}: ${name} and ${seen.get(folded)} are one name`);
            seen.set(folded, name);
            if (typeof entry?.message !== 'string' || entry.message.trim() === '') {
                problems.push(`${locale}: ${name}: empty message`);
                continue;
            }
            const { names, declared } = signature(entry);
            for (const missing of names.filter((n) => !declared.includes(n))) {
                problems.push(`${locale}: ${name}: $${missing}$ has no placeholder`);
            }
            for (const [placeholder, value] of Object.entries(entry.placeholders ?? {})) {
                if (typeof value?.content !== 'string') problems.push(`${locale}: ${name}: placeholder ${placeholder} without content`);
            }
        }
    }
    return problems;
}

// Every locale has the default locale's messages and no others, with the
// same placeholders and substitutions, and an access key where the default
// one marks one.
function checkTranslations({ manifest, locales }) {
    const problems = [];
    const base = locales[manifest.default_locale];
    if (!base || base instanceof Error) return problems;
    const fold = (messages) => new Map(Object.entries(messages).map(([name, entry]) => [name.toLowerCase(), { name, entry }]));
    const english = fold(base);
    for (const [locale, messages] of Object.entries(locales)) {
        if (locale === manifest.default_locale || messages instanceof Error) continue;
        const own = fold(messages);
        for (const [key, { name }] of english) if (!own.has(key)) problems.push(`${locale}: ${name} is missing`);
        for (const [key, { name }] of own) if (!english.has(key)) problems.push(`${locale}: ${name} is not a message of ${manifest.default_locale}`);
        for (const [key, { name, entry }] of own) {
            const original = english.get(key)?.entry;
            if (typeof original?.message !== 'string' || typeof entry?.message !== 'string') continue;
            const [want, have] = [signature(original), signature(entry)];
            if (JSON.stringify(want.names) !== JSON.stringify(have.names)) {
                problems.push(`${locale}: ${name} has the placeholders ${have.names}, not ${want.names}`);
            }
            if (JSON.stringify(want.substitutions) !== JSON.stringify(have.substitutions)) {
                problems.push(`${locale}: ${name} shows the substitutions ${have.substitutions}, not ${want.substitutions}`);
            }
            if (accessKeys(original.message).length > 0) {
                const keys = accessKeys(entry.message);
                if (keys.length !== 1 || !/^\p{L}$/u.test(keys[0])) {
                    problems.push(`${locale}: ${name} must mark one letter of its text as its access key (&), not ${keys.length}`);
                }
            }
        }
    }
    return problems;
}

// Every message that the manifest (__MSG_name__), a page or style sheet
// (__MSG_name__) or a script (getMessage('name'), text('name')) names is a
// message of the default locale.
function checkNamedMessages({ manifest, locales, sources }) {
    const base = locales[manifest.default_locale];
    if (!base || base instanceof Error) return [];
    const known = new Set(Object.keys(base).map((n) => n.toLowerCase()));
    const problems = [];
    const expect = (where, name) => {
        if (!known.has(name.toLowerCase())) problems.push(`${where} names ${name}, which ${manifest.default_locale} lacks`);
    };
    for (const [, name] of JSON.stringify(manifest).matchAll(/__MSG_([A-Za-z0-9_@]+)__/g)) expect('manifest.json', name);
    for (const [file, text] of Object.entries(sources)) {
        for (const [, name] of text.matchAll(/__MSG_([A-Za-z0-9_@]+)__/g)) expect(file, name);
        if (!/\.m?js$/.test(file)) continue;
        for (const [, , name] of text.matchAll(/(?:\bgetMessage|\btext)\(\s*(['"`])([^'"`]*)\1/g)) expect(file, name);
    }
    return problems;
}

// The manifest's texts in every language within the stores' limits:
// addons.mozilla.org takes names up to 50 characters, Edge Add-ons up to 45;
// short names up to 12 are recommended; descriptions up to 132.
function checkManifestTexts({ manifest, locales }) {
    const limits = { name: 45, short_name: 12, description: 132 };
    const problems = [];
    for (const [locale, messages] of Object.entries(locales)) {
        if (messages instanceof Error) continue;
        const byName = new Map(Object.entries(messages).map(([name, entry]) => [name.toLowerCase(), entry?.message]));
        const fallback = new Map(Object.entries(locales[manifest.default_locale] ?? {}).map(([n, e]) => [n.toLowerCase(), e?.message]));
        for (const [key, limit] of Object.entries(limits)) {
            if (typeof manifest[key] !== 'string') continue;
            const shown = manifest[key].replace(/__MSG_([A-Za-z0-9_@]+)__/g,
                (_, name) => byName.get(name.toLowerCase()) ?? fallback.get(name.toLowerCase()) ?? '');
            if ([...shown].length > limit) problems.push(`${locale}: the ${key} "${shown}" is longer than ${limit} characters`);
        }
    }
    return problems;
}

const checks = { checkLocaleFiles, checkTranslations, checkNamedMessages, checkManifestTexts };
const allProblems = (extension) => Object.values(checks).flatMap((check) => check(extension));

// --- the extension as it is -----------------------------------------------------------

test('the extension\'s locales are complete and consistent, and name no message that is missing', () => {
    const extension = readExtension(extensionDir);
    assert.equal(extension.manifest.default_locale, 'en');
    assert.ok(Object.hasOwn(extension.locales, 'de'), 'German ships');
    assert.deepEqual(allProblems(extension), []);
});

test('the menu item in English is Internet Explorer\'s entry, the same text and access key', () => {
    // The hook's registration names the browser's context-menu key after the item.
    const script = fs.readFileSync(path.join(__dirname, '..', '..', '..', 'hook', 'res', 'KemraWebHook.rgs'), 'utf8');
    const entry = script.match(/ForceRemove '(Download with [^']*)' = s 'res:/)?.[1];
    assert.equal(entry, 'Download with &Vontara');
    const { locales } = readExtension(extensionDir);
    assert.equal(locales.en.menu_download_with.message, entry);
});

// --- what each check finds ----------------------------------------------------------------

// A small sound extension, and each case's change to it.
function sample() {
    return {
        manifest: { name: '__MSG_extension_name__', description: '__MSG_extension_description__', default_locale: 'en' },
        locales: {
            en: {
                extension_name: { message: 'Sample' },
                extension_description: { message: 'Does a thing.' },
                menu_item: { message: 'Download with &Vontara && more' },
                notice_count: { message: '$COUNT$ links ($$1 each)', placeholders: { count: { content: '$1' } } },
                notice_plain: { message: 'Done: $1 of $2.' },
            },
            de: {
                extension_name: { message: 'Beispiel' },
                extension_description: { message: 'Tut etwas.' },
                menu_item: { message: 'Mit &Vontara && mehr herunterladen' },
                notice_count: { message: '$Count$ Links ($$1 pro Link)', placeholders: { COUNT: { content: '$1' } } },
                notice_plain: { message: 'Fertig: $1 von $2.' },
            },
        },
        sources: {
            'background.js': "text('menu_item'); api.i18n.getMessage(\"notice_count\", [n]); text('notice_PLAIN', a, b);",
            'popup.html': '<title>__MSG_extension_name__</title>',
        },
    };
}

test('a sound extension, with placeholders in any case and $$ as a literal $, has no problem', () => {
    assert.deepEqual(allProblems(sample()), []);
});

test('each fault of a locale is found', () => {
    const cases = [
        ['a German message missing', (x) => { delete x.locales.de.notice_plain; }, 'de: notice_plain is missing'],
        ['a German message English lacks', (x) => { x.locales.de.notice_extra = { message: 'Mehr' }; }, 'de: notice_extra is not a message of en'],
        ['a placeholder renamed', (x) => {
            x.locales.de.notice_count = { message: '$ANZAHL$ Links', placeholders: { anzahl: { content: '$1' } } };
        }, 'de: notice_count has the placeholders anzahl, not count'],
        ['a placeholder pointing at another substitution', (x) => {
            x.locales.de.notice_count.placeholders.COUNT.content = '$2';
        }, 'de: notice_count shows the substitutions 2, not 1'],
        ['a substitution left out', (x) => { x.locales.de.notice_plain.message = 'Fertig: $1.'; }, 'de: notice_plain shows the substitutions 1, not 1,2'],
        ['a placeholder without its entry', (x) => { delete x.locales.de.notice_count.placeholders; }, 'de: notice_count: $count$ has no placeholder'],
        ['an empty message', (x) => { x.locales.de.notice_plain.message = ' '; }, 'de: notice_plain: empty message'],
        ['an access key lost', (x) => { x.locales.de.menu_item.message = 'Mit Vontara herunterladen'; }, 'de: menu_item must mark one letter'],
        ['two access keys', (x) => { x.locales.de.menu_item.message = 'Mit &Vontara herunter&laden'; }, 'de: menu_item must mark one letter'],
        ['an access key on a blank', (x) => { x.locales.de.menu_item.message = 'Mit& Vontara herunterladen'; }, 'de: menu_item must mark one letter'],
        ['the default locale without messages', (x) => { delete x.locales.en; }, 'no messages for the default locale en'],
        ['no default locale', (x) => { delete x.manifest.default_locale; }, 'the manifest has no default_locale'],
        ['a folder named with a hyphen', (x) => { x.locales['pt-BR'] = x.locales.de; }, 'pt-BR: not a locale folder name'],
        ['a file that does not parse', (x) => { x.locales.de = new Error('de/messages.json: Unexpected token'); }, 'de/messages.json: Unexpected token'],
        ['one name twice, in two cases', (x) => { x.locales.de.Notice_Plain = { message: 'Fertig.' }; }, 'de: Notice_Plain and notice_plain are one name'],
        ['a mistyped name in a script', (x) => { x.sources['background.js'] += " text('notice_plian');"; }, 'background.js names notice_plian, which en lacks'],
        ['a mistyped name in the manifest', (x) => { x.manifest.short_name = '__MSG_extension_shortname__'; }, 'manifest.json names extension_shortname'],
        ['a mistyped name in a page', (x) => { x.sources['popup.html'] = '__MSG_extension_nmae__'; }, 'popup.html names extension_nmae'],
        ['a German description too long for the stores', (x) => {
            x.locales.de.extension_description.message = 'x'.repeat(133);
        }, 'de: the description "' + 'x'.repeat(133) + '" is longer than 132 characters'],
    ];
    for (const [what, change, expected] of cases) {
        const extension = sample();
        change(extension);
        const problems = allProblems(extension);
        assert.ok(problems.some((p) => p.startsWith(expected)), `${what}: ${JSON.stringify(problems)}`);
    }
});
