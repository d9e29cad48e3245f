// Which links the hook captures: the extension of a URL and its lookup in the
// client's capture list. Plain text processing; the only platform service is
// the lowercase mapping behind lowercase().
#pragma once

#include <string>

// The text after the last dot of the URL's last path segment, with a query cut
// off, lowercased; empty when that segment has no dot or ends with one. The URL
// is read up to its first NUL; null reads as empty.
std::wstring extensionOf(const wchar_t* url);

// Whether the lowercased list holds "|extension|". The extension must already
// be lowercase and not empty.
bool listContainsExtension(std::wstring list, const std::wstring& extension);
