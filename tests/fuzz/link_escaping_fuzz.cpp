// Link escaping: the escaped link holds nothing that could split, end or
// change the handler's argument, escaping it again changes nothing, and
// undoing the escapes gives back the link wherever it held no valid escape.
#include <cstdint>
#include <string>

#include "FuzzInput.h"
#include "LinkEscaping.h"

namespace {

bool isHex(wchar_t c) { return (c >= L'0' && c <= L'9') || (c >= L'A' && c <= L'F') || (c >= L'a' && c <= L'f'); }

int hexValue(wchar_t c) {
    if (c <= L'9') return c - L'0';
    return (c | 0x20) - L'a' + 10;
}

std::wstring unescape(const std::wstring& text) {
    std::wstring plain;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == L'%' && i + 2 < text.size() && isHex(text[i + 1]) && isHex(text[i + 2])) {
            plain.push_back(static_cast<wchar_t>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2])));
            i += 2;
        } else {
            plain.push_back(text[i]);
        }
    }
    return plain;
}

bool holdsValidEscape(const std::wstring& text) {
    for (std::size_t i = 0; i + 2 < text.size(); ++i) {
        if (text[i] == L'%' && isHex(text[i + 1]) && isHex(text[i + 2])) return true;
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::wstring link = wideFromBytes(data, size);
    const std::wstring escaped = escapeLink(link);

    for (std::size_t i = 0; i < escaped.size(); ++i) {
        const wchar_t c = escaped[i];
        FUZZ_CHECK(c != L'"' && c != L' ' && c >= 0x20 && c != 0x7F);
        if (c == L'%') FUZZ_CHECK(i + 2 < escaped.size() && isHex(escaped[i + 1]) && isHex(escaped[i + 2]));
    }
    FUZZ_CHECK(escaped.empty() || escaped.back() != L'\\');
    FUZZ_CHECK(escapeLink(escaped) == escaped);
    if (!holdsValidEscape(link)) FUZZ_CHECK(unescape(escaped) == link);

    std::wstring terminated = link;
    const std::size_t length = terminated.find(L'\0');
    const std::size_t measured = length == std::wstring::npos ? terminated.size() : length;
    FUZZ_CHECK(exceedsLinkLimit(terminated.c_str()) == (measured > kMaxLinkLength));
    FUZZ_CHECK(!exceedsLinkLimit(nullptr));
    return 0;
}
