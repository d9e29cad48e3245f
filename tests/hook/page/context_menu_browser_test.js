// The context-menu page's script, exactly as the DLL carries it (resource
// RT_HTML 3000), run inside real documents in the system's headless Chromium.
// The browser's own layout and elementFromPoint decide what lies under the
// pointer; only what Chromium lacks is supplied: external.menuArguments (the
// document's real window, with the menu's event as window.event),
// ActiveXObject and alert.
// Usage: node context_menu_browser_test.js <path of KemraWebHook32.dll>
// The browser driver comes from NODE_PATH (installed by scripts/setup).
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const http = require('node:http');
const os = require('node:os');
const path = require('node:path');
const puppeteer = require('puppeteer-core');
const { readResource } = require('./pe_resource.js');

const RT_HTML = 23;
const page = readResource(process.argv[2], RT_HTML, 3000).toString('latin1');
const script = page.match(/<script\b[^>]*>([\s\S]*?)<\/script>/i)[1];

const kNotInstalled = 'Vontara not properly installed!\r\nPlease install Vontara again.';
const kProgId = 'Vontara.KemraWebHook.1';
const kBrowser = '/usr/bin/chromium';

// A picture that needs no file: its size alone gives it a box to hit.
const picture = 'width="40" height="30" alt=""';

// Each case: a document body, the element under test (#t), the menu's event
// type and what the page must hand over:
//   ['link', address]  one object, AddLink(address resolved against the document)
//   ['exact', text]    one object, AddLink(text) exactly
//   ['page']           one object, AddLink(the document's own address)
//   ['undefined']      one object, AddLink(undefined): nothing reaches the client
//   ['nothing']        no object created at all
// `hits` is the tag name that the browser's elementFromPoint finds there.
// `point` moves the pointer away from the centre of #t's bounding box.
const cases = [
    {
        name: 'link text',
        body: '<a id="t" href="files/a.zip">Download</a>',
        type: 'MenuExtAnchor', hits: 'A', expect: ['link', 'files/a.zip'],
    },
    {
        name: 'link text wrapped in <b> inside <span>',
        body: '<a href="files/wrapped.zip"><span><b id="t">Download</b></span></a>',
        type: 'MenuExtAnchor', hits: 'B', expect: ['link', 'files/wrapped.zip'],
    },
    {
        name: 'the padding of a link, off its text',
        body: '<a id="t" href="files/padded.zip" style="display:inline-block;padding:30px">x</a>',
        point: 'corner', type: 'MenuExtAnchor', hits: 'A', expect: ['link', 'files/padded.zip'],
    },
    {
        name: 'the second line of a link broken by <br>',
        body: '<a id="t" href="files/two-lines.zip">first line<br>second</a>',
        point: 'last line', type: 'MenuExtAnchor', hits: 'A', expect: ['link', 'files/two-lines.zip'],
    },
    {
        name: 'the <br> inside a link',
        body: '<a href="files/br.zip">first line<br id="t">second</a>',
        type: 'MenuExtAnchor', hits: 'A', expect: ['link', 'files/br.zip'],
    },
    {
        name: 'a javascript: link is handed over as it stands',
        body: '<a id="t" href="javascript:void(0)">Run</a>',
        type: 'MenuExtAnchor', hits: 'A', expect: ['exact', 'javascript:void(0)'],
    },
    {
        name: 'a mailto: link',
        body: '<a id="t" href="mailto:someone@mail.test">Write</a>',
        type: 'MenuExtAnchor', hits: 'A', expect: ['exact', 'mailto:someone@mail.test'],
    },
    {
        name: 'an empty href is the document itself',
        body: '<a id="t" href="">Here</a>',
        type: 'MenuExtAnchor', hits: 'A', expect: ['page'],
    },
    {
        name: 'anchor menu inside no link: the element has no href',
        body: '<div><span id="t">Text</span></div>',
        type: 'MenuExtAnchor', hits: 'SPAN', expect: ['undefined'],
    },
    {
        name: 'anchor menu with no element under the pointer',
        body: '<a id="t" href="files/a.zip">Download</a>',
        point: 'outside', type: 'MenuExtAnchor', hits: null, expect: ['nothing'],
    },
    {
        name: 'image directly in a link',
        body: `<a href="files/image.zip"><img id="t" ${picture}></a>`,
        type: 'MenuExtImage', hits: 'IMG', expect: ['link', 'files/image.zip'],
    },
    {
        name: 'image deep inside a link',
        body: `<a href="files/deep.zip"><span><i><b><img id="t" ${picture}></b></i></span></a>`,
        type: 'MenuExtImage', hits: 'IMG', expect: ['link', 'files/deep.zip'],
    },
    {
        name: 'image outside any link: its parent has no href',
        body: `<div><img id="t" ${picture}></div>`,
        type: 'MenuExtImage', hits: 'IMG', expect: ['undefined'],
    },
    {
        // An area has no box of its own: the pointer goes to the area's
        // rectangle on its image.
        name: 'area of an image map, the map beside a link',
        body: `<img id="t" usemap="#m" width="100" height="100" alt="">` +
              '<map name="m"><area shape="rect" coords="0,0,100,100" href="files/area.zip"></map>' +
              '<a href="files/other.zip">other</a>',
        type: 'MenuExtImage', hits: 'AREA', expect: ['link', 'files/area.zip'],
    },
    {
        name: 'image menu on the root element: parentElement is null at the top',
        body: '<p id="t">short</p>',
        point: 'bottom', type: 'MenuExtImage', hits: 'HTML', expect: ['nothing'],
    },
    {
        name: 'image menu with no element under the pointer',
        body: `<img id="t" ${picture}>`,
        point: 'outside', type: 'MenuExtImage', hits: null, expect: ['nothing'],
    },
    {
        name: 'unknown context on a link',
        body: '<a id="t" href="files/unknown.zip">Download</a>',
        type: 'MenuExtUnknown', hits: 'A', expect: ['link', 'files/unknown.zip'],
    },
    {
        name: 'unknown context nested inside a link',
        body: '<a href="files/outer.zip"><span><em id="t">deep</em></span></a>',
        type: 'MenuExtUnknown', hits: 'EM', expect: ['link', 'files/outer.zip'],
    },
    {
        // The old browser's DOM gave an image an href; a standards DOM does
        // not, so the image's own address cannot be handed over here.
        name: 'unknown context on an image outside links (no img.href in a standards DOM)',
        body: `<p><img id="t" src="pictures/own.png" ${picture}></p>`,
        type: 'MenuExtUnknown', hits: 'IMG', expect: ['undefined'],
    },
    {
        // What the old browser's DOM gave: the image's href is its address.
        name: 'unknown context on an image outside links whose DOM gives it an href',
        body: `<p><img id="t" src="pictures/own.png" ${picture}></p>` +
              '<script>var image = document.getElementById("t"); image.href = image.src;</script>',
        type: 'MenuExtUnknown', hits: 'IMG', expect: ['link', 'pictures/own.png'],
    },
    {
        name: 'unknown context on other content, even with an href of its own',
        body: '<table><tr><td id="t">cell</td></tr></table>' +
              '<script>document.getElementById("t").href = "files/not-a-link";</script>',
        type: 'MenuExtUnknown', hits: 'TD', expect: ['page'],
    },
    {
        name: 'unknown context on the root element',
        body: '<p id="t">short</p>',
        point: 'bottom', type: 'MenuExtUnknown', hits: 'HTML', expect: ['page'],
    },
    {
        name: 'unknown context with no element under the pointer',
        body: '<p id="t">short</p>',
        point: 'outside', type: 'MenuExtUnknown', hits: null, expect: ['page'],
    },
    {
        // An SVG link has the lower-case tag name "a" and an href that is an
        // SVGAnimatedString object, not a string.
        name: 'unknown context on the text of a link in inline SVG',
        body: '<svg width="200" height="40"><a href="files/svg.zip"><text id="t" x="5" y="25">Download</text></a></svg>',
        type: 'MenuExtUnknown', hits: 'text', expect: ['exact', 'files/svg.zip'],
    },
    {
        name: 'a link whose href the document replaced by an object',
        body: '<a id="t" href="files/real.zip">Download</a>' +
              '<script>Object.defineProperty(document.getElementById("t"), "href", { value: { url: "elsewhere" } });</script>',
        type: 'MenuExtAnchor', hits: 'A', expect: ['exact', 'files/real.zip'],
    },
    {
        name: 'a link whose href getter the document made throw',
        body: '<a href="files/guarded.zip"><b id="t">Download</b></a>' +
              '<script>Object.defineProperty(document.links[0], "href", { get() { throw new Error("no"); } });</script>',
        type: 'MenuExtUnknown', hits: 'B', expect: ['exact', 'files/guarded.zip'],
    },
    {
        name: 'other event types do nothing',
        body: '<a id="t" href="files/a.zip">Download</a>',
        type: 'contextmenu', hits: 'A', expect: ['nothing'],
    },
    {
        name: 'event types are compared exactly',
        body: '<a id="t" href="files/a.zip">Download</a>',
        type: 'menuextanchor', hits: 'A', expect: ['nothing'],
    },
    {
        name: 'an event without clientX: pointerX and pointerY',
        body: '<a id="t" href="files/pointer.zip">Download</a>',
        position: 'pointer', type: 'MenuExtAnchor', hits: 'A', expect: ['link', 'files/pointer.zip'],
    },
    {
        // Both positions given, clientX 0: the client position is used.
        name: 'a clientX of 0 is a position like any other',
        body: '<a id="t" href="files/left.zip" style="position:absolute;left:0;top:0;padding:10px">L</a>' +
              '<a href="files/elsewhere.zip" style="position:absolute;left:200px;top:0;padding:10px">R</a>',
        point: 'left edge', position: 'both', type: 'MenuExtAnchor', hits: 'A', expect: ['link', 'files/left.zip'],
    },
];

// Without a hook object every menu use shows the alert once, and hands nothing.
const notInstalled = ['MenuExtAnchor', 'MenuExtImage', 'MenuExtUnknown'].map((type) => ({
    name: `${type} without a usable hook object shows the not-installed alert`,
    body: `<a href="files/a.zip"><img id="t" ${picture}></a>`,
    type, hits: 'IMG', hookMissing: true, expect: ['alert'],
}));

// An object whose AddLink fails (the shell refused the link: no handler of
// the client's scheme) raises a script exception: the page shows the same
// alert once, after the one call.
const refused = ['MenuExtAnchor', 'MenuExtImage', 'MenuExtUnknown'].map((type) => ({
    name: `${type} with a hook object whose AddLink fails shows the not-installed alert`,
    body: `<a href="files/refused.zip"><img id="t" ${picture}></a>`,
    type, hits: 'IMG', hookRefuses: true, expect: ['refused', 'files/refused.zip'],
}));

// Runs in the test document: puts the pointer on #t, supplies the browser's
// missing objects and runs the page's script text at global scope.
function openMenu({ script, type, point = 'centre', position = 'client', hookMissing = false, hookRefuses = false }) {
    const target = document.getElementById('t');
    const rects = target.getClientRects();
    const box = point === 'last line' ? rects[rects.length - 1] : target.getBoundingClientRect();
    const at = {
        centre: [box.left + box.width / 2, box.top + box.height / 2],
        'last line': [box.left + box.width / 2, box.top + box.height / 2],
        corner: [box.left + 3, box.top + 3],
        'left edge': [0, box.top + box.height / 2],
        bottom: [5, window.innerHeight - 5],
        outside: [-20, -20],
    }[point];
    const [x, y] = at.map(Math.floor);
    const hit = document.elementFromPoint(x, y);

    // at: where the page must look; hits: what the browser finds there.
    const record = { at: [x, y], hits: hit ? hit.tagName : null, points: [], created: [], links: [], alerts: [], thrown: null };
    const fromPoint = document.elementFromPoint;
    document.elementFromPoint = function (px, py) {
        record.points.push([px, py]);
        return fromPoint.call(document, px, py);
    };
    window.event = position === 'client' ? { type, clientX: x, clientY: y }
        : position === 'pointer' ? { type, pointerX: x, pointerY: y }
        : { type, clientX: x, clientY: y, pointerX: x + 200, pointerY: y };
    window.external = { menuArguments: window };
    window.alert = (message) => record.alerts.push(message);
    window.ActiveXObject = function ActiveXObject(progId) {
        record.created.push(progId);
        if (hookMissing) throw new Error("Automation server can't create object");
        this.AddLink = (...args) => {
            record.links.push(args.map((a) => ({ type: typeof a, value: String(a) })));
            if (hookRefuses) throw new Error('No application is associated with this link');
        };
    };
    try {
        (0, eval)(script);
    } catch (e) {
        record.thrown = String(e);
    }
    return record;
}

let browser;
let profile;
let server;
let origin;
const documents = new Map();

test.before(async () => {
    server = http.createServer((request, response) => {
        const body = documents.get(request.url);
        response.writeHead(body === undefined ? 404 : 200, { 'Content-Type': 'text/html; charset=utf-8' });
        response.end(body === undefined ? '' : body);
    });
    await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
    origin = `http://127.0.0.1:${server.address().port}`;

    profile = fs.mkdtempSync(path.join(os.tmpdir(), 'context-menu-profile-'));
    const args = [
        '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
        '--disable-component-update', '--disable-sync',
    ];
    // Chromium refuses to run as root inside its sandbox (CI runs as root).
    if (process.getuid?.() === 0) args.push('--no-sandbox');
    browser = await puppeteer.launch({
        executablePath: kBrowser, headless: true, pipe: true, userDataDir: profile, args,
        env: { ...process.env, DISPLAY: '' },
    });
});

test.after(async () => {
    if (browser) await browser.close();
    if (profile) fs.rmSync(profile, { recursive: true, force: true });
    if (server) await new Promise((resolve) => server.close(resolve));
});

async function runCase(c, index) {
    const address = `/case-${index}.html`;
    documents.set(address, '<!DOCTYPE html>\n<html><head><title>case</title></head>' +
        `<body style="margin:8px">${c.body}</body></html>\n`);
    const tab = await browser.newPage();
    try {
        await tab.setViewport({ width: 800, height: 600 });
        await tab.goto(origin + address, { waitUntil: 'load' });
        return { url: origin + address, ...(await tab.evaluate(openMenu, { script, type: c.type, point: c.point, position: c.position, hookMissing: c.hookMissing, hookRefuses: c.hookRefuses })) };
    } finally {
        await tab.close();
    }
}

[...cases, ...notInstalled, ...refused].forEach((c, index) => {
    test(`hands over: ${c.name}`, async () => {
        const r = await runCase(c, index);
        assert.equal(r.thrown, null, 'the script throws nothing');
        assert.equal(r.hits, c.hits, 'element under the pointer');
        assert.deepEqual(r.points, [r.at], 'one look-up at the event position');
        const [kind, value] = c.expect;
        if (kind === 'alert') {
            assert.deepEqual(r.created, [kProgId]);
            assert.deepEqual(r.alerts, [kNotInstalled]);
            assert.deepEqual(r.links, []);
            return;
        }
        if (kind === 'refused') {
            assert.deepEqual(r.created, [kProgId]);
            assert.deepEqual(r.links, [[{ type: 'string', value: new URL(value, r.url).href }]]);
            assert.deepEqual(r.alerts, [kNotInstalled]);
            return;
        }
        assert.deepEqual(r.alerts, []);
        if (kind === 'nothing') {
            assert.deepEqual(r.created, []);
            assert.deepEqual(r.links, []);
            return;
        }
        assert.deepEqual(r.created, [kProgId]);
        const handed = {
            link: () => ({ type: 'string', value: new URL(value, r.url).href }),
            exact: () => ({ type: 'string', value }),
            page: () => ({ type: 'string', value: r.url }),
            undefined: () => ({ type: 'undefined', value: 'undefined' }),
        }[kind]();
        assert.deepEqual(r.links, [[handed]]);
    });
});
