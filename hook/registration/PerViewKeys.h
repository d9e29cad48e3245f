// Which parts of a registration script are whose. On 64-bit Windows the class
// keys (CLSID) and everything below HKLM\Software exist once per bitness; the
// ProgIDs and AppIDs are one key that both bitnesses' DLLs of one scope
// (machine or user) share; the browser-helper-object key under HKLM is one
// per bitness that both scopes share; the browser's context-menu key is one
// for every registration.
#pragma once

#include "hook/registration/RegistrationScript.h"

namespace registrar {

// Groups of a script's keys, to be combined with |.
enum KeyGroup : unsigned {
    kClassKeys = 1,        // below the classes root (and the current user's Software\Classes) CLSID
    kScopeSharedKeys = 2,  // the rest of those classes: the ProgIDs, AppIDs
    kMachineViewKeys = 4,  // everything below HKLM
    kCommonKeys = 8,       // the current user's keys outside Software\Classes, any other root's
};

// The script cut down to the keys of the given groups, in script order. Keys
// on the way to a group's keys (HKCU's Software and Classes) stay where
// anything is left below them; marks and values are kept as they are.
Script scriptPart(const Script& script, unsigned groups);

// The keys of one view: the class keys and HKLM.
inline Script perViewPart(const Script& script) { return scriptPart(script, kClassKeys | kMachineViewKeys); }

// The rest: the keys that both views share, nothing of HKLM.
inline Script sharedPart(const Script& script) { return scriptPart(script, kScopeSharedKeys | kCommonKeys); }

}  // namespace registrar
