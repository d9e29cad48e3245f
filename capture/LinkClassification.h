// Which downloads go to the client: the extension of a URL and of a file
// name, its lookup in the client's capture list, and the one decision that
// the hook and the browsers' host both take. Plain text processing; the only
// platform fact is the lowercase mapping behind lowercase(), and the bound of
// the hand-off is the caller's (handOffLimit() where the shell takes the text).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// The text after the last dot of the URL's last path segment, lowercased;
// empty when that segment has no dot or ends with one. The fragment (from the
// URL's first "#") is cut before the segment is chosen, the query (from the
// segment's first "?") and the segment's parameters (from its first ";")
// after. The URL is read up to its first NUL; null reads as empty.
std::wstring extensionOf(const wchar_t* url);

// The text after the last dot of a file's base name, lowercased; empty when
// it has no dot or ends with one. "#", ";" and "?" are ordinary characters
// here, as a file name is no URL. Read up to its first NUL; null reads as empty.
std::wstring extensionOfFileName(const wchar_t* baseName);

// Whether the lowercased list holds "|extension|". The extension must already
// be lowercase and not empty.
bool listContainsExtension(std::wstring list, const std::wstring& extension);

// Whether a download goes to the client: the hand-off text of its URL
// (handOffTextWithin) has at most bound units, and the extension of the URL
// or, when a file name is given, that of its last component (after its last
// "/" or "\": Chromium gives a base name, Firefox the full path) is not empty
// and on the capture list. The bound is checked first, so a huge URL is read
// no further than the bound. The URL is read up to its first NUL, null reads
// as empty; the file name's last component is read up to its first NUL.
bool isCapturedDownload(const wchar_t* url, std::optional<std::wstring_view> fileName, const std::wstring& captureList,
                        std::size_t bound);
