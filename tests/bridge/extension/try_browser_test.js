// scripts/try-browser's scripted run (its Node part, scripts/try-browser.js)
// in the prefix it is given, as the command runs it without a display: the
// listed download and the menu's link reach the client, the unlisted file
// stays with the browser, and the command says so and exits 0.
// Usage: node try_browser_test.js KemraBridge.exe url_recorder.exe EXTENSION_DIR FOLDER, with
// WINEPREFIX naming a throwaway win32 prefix (scripts/in-prefix-copy).
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const { spawnSync } = require('node:child_process');
const path = require('node:path');

const [bridgeExe, recorderExe, extensionDir, folder] = process.argv.slice(2);
const script = path.join(__dirname, '..', '..', '..', 'scripts', 'try-browser.js');

// The indented lines that follow the line starting with heading.
function listAfter(output, heading) {
    const lines = output.split('\n');
    const start = lines.findIndex((line) => line.startsWith(heading));
    assert.notEqual(start, -1, `no "${heading}" in:\n${output}`);
    const list = [];
    for (const line of lines.slice(start + 1)) {
        if (!line.startsWith('  ')) break;
        list.push(line.trim());
    }
    return list;
}

test('the scripted try hands the listed download and the menu link over and keeps the unlisted file', () => {
    const run = spawnSync(process.execPath,
        [script, bridgeExe, recorderExe, process.env.WINEPREFIX, extensionDir, folder, '--scripted'],
        { encoding: 'utf8', timeout: 240000, stdio: ['ignore', 'pipe', 'pipe'] });
    const output = run.stdout;
    assert.equal(run.status, 0, `exit ${run.status}\n${output}\n${run.stderr}`);
    assert.match(output, /^The host answered: version \S+, the client's switch on\.$/m);
    const origin = /lumbrel:\/\/url:(http:\/\/127\.0\.0\.1:\d+)\//.exec(output)?.[1];
    assert.ok(origin, output);
    assert.deepEqual(listAfter(output, 'The client received ').sort(),
        [`lumbrel://url:${origin}/files/sample.zip`, `lumbrel://url:${origin}/files/talk.ogg`]);
    assert.deepEqual(listAfter(output, 'The browser kept '), ['manual.pdf']);
    assert.doesNotMatch(output, /Failed/);
});
