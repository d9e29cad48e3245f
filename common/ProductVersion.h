// The versions that the programs carry: their version blocks, the bridge's
// "hello" reply and the extension's manifest (which cannot include this, so a
// test compares it: tests/check-identities.cmake). Only #defines, for
// the resource compiler reads this header too.
#pragma once

// The product's version, and the file version of the bridge.
#define VONTARA_PRODUCT_VERSION_NUMBERS 2, 5, 5, 0
#define VONTARA_PRODUCT_VERSION_TEXT "2.5.5.0"

// The hook DLL's own file version.
#define KEMRA_WEB_HOOK_FILE_VERSION_NUMBERS 2, 0, 0, 1
#define KEMRA_WEB_HOOK_FILE_VERSION_TEXT "2.0.0.1"
