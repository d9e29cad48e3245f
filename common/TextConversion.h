// Conversions between UTF-16 and byte texts in a code page (UTF-8, the ANSI
// code page, the zip format's 437), by the system's own tables.
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <string_view>

namespace vontara {

// bytes as UTF-16: empty for no bytes; nothing when the system refuses the
// conversion or the memory for its result cannot be had. Invalid sequences
// become U+FFFD, as MultiByteToWideChar without flags does.
std::optional<std::wstring> wideFromCodePage(UINT codePage, std::string_view bytes);

// text as UTF-8 (unpaired surrogates become U+FFFD); empty when refused.
std::string utf8FromWide(std::wstring_view text);

}  // namespace vontara
