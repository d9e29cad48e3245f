// The context-menu page, exactly as the DLL carries it (resource RT_HTML
// 3000): its bytes and structure, and what its script defines. What it hands
// over for real documents is context_menu_browser_test.js.
// Usage: node context_menu_test.js <path of KemraWebHook32.dll>
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const vm = require('node:vm');
const { readResource } = require('./pe_resource.js');

const RT_HTML = 23;
const modulePath = process.argv[2];
const page = readResource(modulePath, RT_HTML, 3000);
const text = page.toString('latin1');
const scripts = [...text.matchAll(/<script\b([^>]*)>([\s\S]*?)<\/script>/gi)];

// Runs the script once with a menu on nothing (so it hands nothing over) and
// gives back the global object it ran in.
function runOnNothing() {
    const context = {
        external: {
            menuArguments: {
                event: { type: 'MenuExtAnchor', clientX: 12, clientY: 34 },
                document: { elementFromPoint: () => null },
                location: { href: 'http://pages.test/downloads.html' },
            },
        },
        ActiveXObject() {
            throw new Error('no object is created for a menu on nothing');
        },
        alert() {
            throw new Error('no alert for a menu on nothing');
        },
    };
    vm.runInNewContext(scripts[0][2], context);
    return context;
}

test('the page is CR LF text in 8-bit ASCII', () => {
    assert.ok(page.every((byte) => byte < 0x80), 'only ASCII bytes');
    assert.equal(text.replace(/\r\n/g, '').search(/[\r\n]/), -1, 'no bare CR or LF');
    assert.ok(text.endsWith('\r\n'));
});

test('the page has the HTML 4.0 doctype, title, meta element, one script in the head and an empty body', () => {
    assert.ok(text.startsWith('<!DOCTYPE HTML PUBLIC "-//W3C//DTD HTML 4.0//EN">\r\n'));
    assert.match(text, /<head>[\s\S]*<title>Vontara Web Hook<\/title>[\s\S]*<\/head>/);
    assert.match(text, /<meta http-equiv="Content-Type" content="text\/html; charset=utf-8">/);
    assert.equal(scripts.length, 1);
    assert.match(scripts[0][1], /\btype="text\/javascript"/);
    assert.match(scripts[0][1], /\blanguage="javascript"/);
    assert.ok(text.indexOf('<script') > text.indexOf('<head>') && text.indexOf('</script>') < text.indexOf('</head>'));
    assert.match(text, /<body>\s*<\/body>/);
});

test('the script defines AddLink and OnContextMenu and ends with one call of OnContextMenu', () => {
    const body = scripts[0][2].trim();
    assert.ok(body.endsWith('OnContextMenu();'));
    assert.equal(body.match(/OnContextMenu\(\)\s*;/g).length, 1);
    const context = runOnNothing();
    assert.equal(typeof context.AddLink, 'function');
    assert.equal(typeof context.OnContextMenu, 'function');
    const added = Object.keys(context).filter((k) => !['external', 'ActiveXObject', 'alert'].includes(k));
    assert.deepEqual(added.sort(), ['AddLink', 'OnContextMenu']);
});
