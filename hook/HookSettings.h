// The hook's two settings, kept by the client under
// Software\Vontara\Vontara\Downloads: read afresh from the registry at every
// call, the current user's value before the machine-wide one (in the 32-bit
// view, where the client writes it). A value too large for its buffer counts
// as absent in that hive.
#pragma once

#include <string>

// Whether WebHookEnable is not zero; absent or unreadable means off.
bool isHookEnabled();

// WebHookExtensions as stored: up to its first NUL or the end of the data
// read; empty when absent or unreadable in both hives.
std::wstring readCaptureList();

// Whether WebHookExtensions lists the extension, which must already be
// lowercase and not empty.
bool isCapturedExtension(const std::wstring& extension);

// Whether the URL's extension is not empty and captured; the list is read only
// for a URL that has an extension.
bool isCapturedUrl(const wchar_t* url);
