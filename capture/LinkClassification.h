// Which links the hook captures: the extension of a URL (and of a file name,
// for the browsers' host), its lookup in the client's capture list, and the
// one decision that takes both and the bound of the hand-off. Plain text
// processing; the only platform facts are the lowercase mapping behind
// lowercase() and the bound behind handOffText().
#pragma once

#include <string>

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

// Whether the hook captures the URL with this capture list: its extension is
// not empty and on the list, and its hand-off text (handOffText) is within
// the bound, so that the shell can carry it. The URL is read up to its first
// NUL; null reads as empty.
bool isCapturedLink(const wchar_t* url, const std::wstring& captureList);
