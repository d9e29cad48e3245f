// Which parts of a registration script live once per registry view. On 64-bit
// Windows the class keys (CLSID) and everything below HKLM\Software exist per
// bitness; the ProgIDs, AppIDs and the browser's context-menu key are one key
// that both bitnesses' DLLs share.
#pragma once

#include "hook/registration/RegistrationScript.h"

namespace registrar {

// The script cut down to the keys of one view: below the classes root (and
// the current user's Software\Classes) only CLSID, below HKLM everything,
// nothing of any other root. Marks and values are kept as they are.
Script perViewPart(const Script& script);

// The rest: the keys that both views share (the ProgIDs, the current user's
// keys outside Software\Classes\CLSID, any other root's), nothing of HKLM.
Script sharedPart(const Script& script);

}  // namespace registrar
