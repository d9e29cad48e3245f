// The context-menu page, exactly as the DLL carries it (resource RT_HTML
// 3000), run with stand-ins for what the browser and the hook provide.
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

const kPageAddress = 'http://pages.test/downloads.html';
const kNotInstalled = 'Vontara not properly installed!\r\nPlease install Vontara again.';
const kProgId = 'Vontara.KemraWebHook.1';

// A stand-in element; children get it as their parentElement.
function element(tagName, properties = {}, ...children) {
    const node = { tagName, parentElement: null, ...properties };
    for (const child of children) child.parentElement = node;
    return node;
}

// The document's own nodes: html has a parent without a tag name, as the
// document object has none.
function inPage(...content) {
    const html = element('HTML', {}, element('HEAD'), element('BODY', {}, ...content));
    html.parentElement = { nodeName: '#document' };
    return html;
}

// Runs the page once; what it asked for and handed over.
function runPage({ type, target, position = { clientX: 12, clientY: 34 }, hookMissing = false }) {
    const calls = { points: [], created: [], links: [], alerts: [] };
    const event = { type, ...position };
    const context = {
        external: {
            menuArguments: {
                event,
                document: {
                    elementFromPoint(x, y) {
                        calls.points.push([x, y]);
                        return target;
                    },
                },
                location: { href: kPageAddress },
            },
        },
        ActiveXObject: function ActiveXObject(progId) {
            calls.created.push(progId);
            if (hookMissing) throw new Error("Automation server can't create object");
            this.AddLink = (...args) => calls.links.push(args);
        },
        alert(message) {
            calls.alerts.push(message);
        },
    };
    vm.runInNewContext(scripts[0][2], context);
    return { calls, context };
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
    const { context } = runPage({ type: 'MenuExtAnchor', target: null });
    assert.equal(typeof context.AddLink, 'function');
    assert.equal(typeof context.OnContextMenu, 'function');
    const added = Object.keys(context).filter((k) => !['external', 'ActiveXObject', 'alert'].includes(k));
    assert.deepEqual(added.sort(), ['AddLink', 'OnContextMenu']);
});

// What the page hands over for the element under the pointer. `link` is the
// value given to the object's AddLink; `nothing` means no object is created.
const cases = [
    {
        name: 'link text',
        type: 'MenuExtAnchor',
        target: () => element('A', { href: 'http://files.test/a.zip' }),
        link: 'http://files.test/a.zip',
    },
    {
        name: 'link text wrapped in further elements',
        type: 'MenuExtAnchor',
        target: () => {
            const bold = element('B');
            inPage(element('A', { href: 'http://files.test/wrapped.zip' }, element('SPAN', {}, bold)));
            return bold;
        },
        link: 'http://files.test/wrapped.zip',
    },
    {
        name: 'anchor menu on an element inside no link',
        type: 'MenuExtAnchor',
        target: () => {
            const span = element('SPAN');
            inPage(element('DIV', {}, span));
            return span;
        },
        link: undefined,
    },
    { name: 'anchor menu with no element under the pointer', type: 'MenuExtAnchor', target: () => null, nothing: true },
    {
        name: 'image directly in a link',
        type: 'MenuExtImage',
        target: () => {
            const image = element('IMG', { src: 'http://pages.test/a.png' });
            inPage(element('A', { href: 'http://files.test/image.zip' }, image));
            return image;
        },
        link: 'http://files.test/image.zip',
    },
    {
        name: 'image nested deeper in a link',
        type: 'MenuExtImage',
        target: () => {
            const image = element('IMG', { src: 'http://pages.test/a.png' });
            inPage(element('A', { href: 'http://files.test/deep.zip' }, element('SPAN', {}, element('DIV', {}, image))));
            return image;
        },
        link: 'http://files.test/deep.zip',
    },
    {
        name: 'image outside any link hands over an empty value',
        type: 'MenuExtImage',
        target: () => {
            const image = element('IMG', { src: 'http://pages.test/a.png' });
            inPage(element('DIV', {}, image));
            return image;
        },
        link: undefined,
    },
    {
        name: 'area of an image map',
        type: 'MenuExtImage',
        target: () => {
            const area = element('AREA', { href: 'http://files.test/area.zip' });
            inPage(element('MAP', {}, area), element('A', { href: 'http://files.test/other.zip' }));
            return area;
        },
        link: 'http://files.test/area.zip',
    },
    {
        name: 'image menu on an element without a parent',
        type: 'MenuExtImage',
        target: () => element('IMG'),
        nothing: true,
    },
    { name: 'image menu with no element under the pointer', type: 'MenuExtImage', target: () => null, nothing: true },
    {
        name: 'unknown context on a link itself',
        type: 'MenuExtUnknown',
        target: () => element('a', { href: 'http://files.test/lower.zip' }),
        link: 'http://files.test/lower.zip',
    },
    {
        name: 'unknown context nested inside a link',
        type: 'MenuExtUnknown',
        target: () => {
            const em = element('EM');
            inPage(element('A', { href: 'http://files.test/outer.zip' }, element('SPAN', {}, em)));
            return em;
        },
        link: 'http://files.test/outer.zip',
    },
    {
        name: 'unknown context on an image outside links',
        type: 'MenuExtUnknown',
        target: () => {
            const image = element('IMG', { href: 'http://pages.test/image-own' });
            inPage(element('P', {}, image));
            return image;
        },
        link: 'http://pages.test/image-own',
    },
    {
        name: 'unknown context on other content is the page address',
        type: 'MenuExtUnknown',
        target: () => {
            const cell = element('TD', { href: 'http://files.test/not-a-link' });
            inPage(element('TABLE', {}, element('TR', {}, cell)));
            return cell;
        },
        link: kPageAddress,
    },
    {
        name: 'unknown context on the page itself',
        type: 'MenuExtUnknown',
        target: () => inPage(),
        link: kPageAddress,
    },
    { name: 'unknown context with no element', type: 'MenuExtUnknown', target: () => null, link: kPageAddress },
    {
        name: 'other event types do nothing',
        type: 'contextmenu',
        target: () => element('A', { href: 'http://files.test/a.zip' }),
        nothing: true,
    },
    {
        name: 'event types are compared exactly',
        type: 'menuextanchor',
        target: () => element('A', { href: 'http://files.test/a.zip' }),
        nothing: true,
    },
];

for (const c of cases) {
    test(`hands over: ${c.name}`, () => {
        const { calls } = runPage({ type: c.type, target: c.target() });
        assert.deepEqual(calls.points, [[12, 34]]);
        assert.deepEqual(calls.alerts, []);
        if (c.nothing) {
            assert.deepEqual(calls.created, []);
            assert.deepEqual(calls.links, []);
        } else {
            assert.deepEqual(calls.created, [kProgId]);
            assert.deepEqual(calls.links, [[c.link]]);
        }
    });
}

test('an event without clientX gives the pointer position', () => {
    const link = element('A', { href: 'http://files.test/a.zip' });
    const { calls } = runPage({ type: 'MenuExtAnchor', target: link, position: { pointerX: 5, pointerY: 6 } });
    assert.deepEqual(calls.points, [[5, 6]]);
    assert.deepEqual(calls.links, [['http://files.test/a.zip']]);
    // A clientX of 0 is a position like any other.
    const atZero = runPage({ type: 'MenuExtAnchor', target: link, position: { clientX: 0, clientY: 7, pointerX: 5, pointerY: 6 } });
    assert.deepEqual(atZero.calls.points, [[0, 7]]);
});

test('without a usable hook object every menu use shows the not-installed alert once', () => {
    for (const type of ['MenuExtAnchor', 'MenuExtImage', 'MenuExtUnknown']) {
        const image = element('IMG');
        inPage(element('A', { href: 'http://files.test/a.zip' }, image));
        const { calls } = runPage({ type, target: type === 'MenuExtAnchor' ? image.parentElement : image, hookMissing: true });
        assert.deepEqual(calls.created, [kProgId], type);
        assert.deepEqual(calls.alerts, [kNotInstalled], type);
        assert.deepEqual(calls.links, [], type);
    }
});
