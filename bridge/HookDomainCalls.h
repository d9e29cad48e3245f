// The hook's capture rule as the bridge applies it: every call the bridge
// makes into the hook's classification and its link bound is in this unit
// and SystemHookPort.cpp. Plain text processing; the bound is the one of this
// process's shell (handOffLimit).
#pragma once

#include <optional>
#include <string>

namespace bridge {

// Whether a download is one to capture by the hook's rules: the link's
// hand-off text is within the bound, and the extension of the link or that of the file
// name's base name (after its last "/" or "\") is on the capture list.
bool isListedDownload(const std::wstring& url, const std::optional<std::wstring>& fileName,
                      const std::wstring& captureList);

// Whether the link's hand-off text is within this process's bound.
bool fitsHandOff(const std::wstring& url);

}  // namespace bridge
