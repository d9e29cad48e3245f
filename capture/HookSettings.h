// The client's two settings of the capture (its web hook's), kept under
// Software\Vontara\Vontara\Downloads: read afresh from the registry at every
// call, the current user's value before the machine-wide one (in the 32-bit
// view, where the client writes it). A value too large for its buffer counts
// as absent in that hive.
#pragma once

#include <cstddef>
#include <string>

// Whether WebHookEnable is not zero; absent or unreadable means off.
bool isHookEnabled();

// The most data of WebHookExtensions that is read: 64 KiB, 32,768 UTF-16
// units, which with a terminator stored is a list of 32,767 characters.
constexpr std::size_t kCaptureListMaxBytes = 64 * 1024;

// WebHookExtensions as stored, up to its first NUL or the end of the data
// read; empty when absent or unreadable in both hives. A value of more than
// kCaptureListMaxBytes is unreadable in its hive, as the switch's too-large
// value is, and never cut: a cut list would silently hold only some of the
// client's entries. What it captures is for isCapturedDownload to decide.
std::wstring readCaptureList();
