// Strict UTF-8 for the messages: validation and conversion into UTF-16 units
// (held in std::wstring, as everywhere in the host and the capture rule).
// Pure, so that the host-built fuzz target runs the same code.
#pragma once

#include <string>
#include <string_view>

namespace bridge {

// Whether bytes are well-formed UTF-8: no overlong forms, no surrogates,
// nothing beyond U+10FFFF, no sequence cut short.
bool isWellFormedUtf8(std::string_view bytes);

// The UTF-16 units of well-formed UTF-8 (see isWellFormedUtf8).
std::wstring utf16FromWellFormedUtf8(std::string_view bytes);

}  // namespace bridge
