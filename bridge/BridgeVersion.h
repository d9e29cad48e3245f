// The bridge's version: its version block, the "hello" reply and the
// extension's manifest carry the same one.
#pragma once

#define KEMRA_BRIDGE_VERSION_NUMBERS 2, 5, 5, 0
#define KEMRA_BRIDGE_VERSION_TEXT "2.5.5.0"
