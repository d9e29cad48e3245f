// The hook's two settings, kept by the client under
// Software\Vontara\Vontara\Downloads: read afresh from the registry at every
// call, the current user's value before the machine-wide one (in the 32-bit
// view, where the client writes it). A value too large for its buffer counts
// as absent in that hive.
#pragma once

#include <string>

// Whether WebHookEnable is not zero; absent or unreadable means off.
bool isHookEnabled();

// WebHookExtensions as stored, up to its first NUL or the end of the data
// read (at most 1023 units); empty when absent or unreadable in both hives.
// What it captures is for isCapturedLink to decide.
std::wstring readCaptureList();
