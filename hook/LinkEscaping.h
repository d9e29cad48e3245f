// The form in which a link leaves the hook. The client's URL handler receives
// the text through a command line ("%1" between quotes) that the shell builds
// and may expand, so everything that could split, end or change that argument
// is percent-encoded. Plain text processing, no platform calls.
#pragma once

#include <cstddef>
#include <string>

// The browser's own URL limit in UTF-16 units; a longer link is no link the
// browser could have navigated to and is neither captured nor handed off.
constexpr size_t kMaxLinkLength = 2083;

// Whether the link, up to its first NUL (null reads as empty), is longer than
// kMaxLinkLength. Measured on the link as received, before escapeLink.
bool exceedsLinkLimit(const wchar_t* link);

// The link with '"', blanks, U+0000 to U+001F, U+007F, the run of backslashes
// that ends it and every '%' not followed by two hex digits replaced by their
// %XX escapes. Valid escapes and characters above U+007F stay as they are, so
// escaping an escaped link changes nothing.
std::wstring escapeLink(const std::wstring& link);
