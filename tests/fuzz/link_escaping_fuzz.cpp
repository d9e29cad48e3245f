// Link escaping: the escaped link is ASCII and holds nothing that could split,
// end or change the handler's argument, escaping it again changes nothing, and
// undoing the escapes and reading the bytes as UTF-8 gives back the link
// wherever it was valid UTF-16 and held no valid escape. The hand-off text is
// the prefix and the escaped link, given exactly when it fits the bound.
#include <cstdint>
#include <optional>
#include <string>

#include "tests/fuzz/FuzzInput.h"
#include "capture/LinkEscaping.h"
#include "common/VontaraClient.h"

namespace {

bool isHex(wchar_t c) { return (c >= L'0' && c <= L'9') || (c >= L'A' && c <= L'F') || (c >= L'a' && c <= L'f'); }

int hexValue(wchar_t c) {
    if (c <= L'9') return c - L'0';
    return (c | 0x20) - L'a' + 10;
}

// The bytes that the escaped ASCII text stands for.
std::string unescapedBytes(const std::wstring& text) {
    std::string bytes;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == L'%' && i + 2 < text.size() && isHex(text[i + 1]) && isHex(text[i + 2])) {
            bytes.push_back(static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2])));
            i += 2;
        } else {
            bytes.push_back(static_cast<char>(text[i]));
        }
    }
    return bytes;
}

// Strict UTF-8 to UTF-16 units; nothing for a byte sequence that is not UTF-8.
std::optional<std::wstring> utf16FromUtf8(const std::string& bytes) {
    std::wstring units;
    for (std::size_t i = 0; i < bytes.size();) {
        const auto lead = static_cast<std::uint8_t>(bytes[i]);
        const std::size_t length = lead < 0x80                   ? 1
                                   : lead >= 0xC2 && lead < 0xE0 ? 2
                                   : lead >= 0xE0 && lead < 0xF0 ? 3
                                   : lead >= 0xF0 && lead < 0xF5 ? 4
                                                                 : 0;
        if (length == 0 || i + length > bytes.size()) return std::nullopt;
        std::uint32_t character = length == 1 ? lead : lead & (0x7F >> length);
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<std::uint8_t>(bytes[i + k]);
            if ((next & 0xC0) != 0x80) return std::nullopt;
            character = (character << 6) | (next & 0x3F);
        }
        const std::uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
        if (character < least[length] || character > 0x10FFFF || (character >= 0xD800 && character <= 0xDFFF)) {
            return std::nullopt;
        }
        if (character >= 0x10000) {
            units.push_back(static_cast<wchar_t>(0xD800 + ((character - 0x10000) >> 10)));
            units.push_back(static_cast<wchar_t>(0xDC00 + ((character - 0x10000) & 0x3FF)));
        } else {
            units.push_back(static_cast<wchar_t>(character));
        }
        i += length;
    }
    return units;
}

bool holdsValidEscape(const std::wstring& text) {
    for (std::size_t i = 0; i + 2 < text.size(); ++i) {
        if (text[i] == L'%' && isHex(text[i + 1]) && isHex(text[i + 2])) return true;
    }
    return false;
}

bool isValidUtf16(const std::wstring& text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] >= 0xD800 && text[i] <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            ++i;
        } else if (text[i] >= 0xD800 && text[i] <= 0xDFFF) {
            return false;
        }
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::wstring link = wideFromBytes(data, size);
    const std::wstring escaped = escapeLink(link);

    for (std::size_t i = 0; i < escaped.size(); ++i) {
        const wchar_t c = escaped[i];
        FUZZ_CHECK(c != L'"' && c != L' ' && c >= 0x20 && c < 0x7F);
        if (c == L'%') FUZZ_CHECK(i + 2 < escaped.size() && isHex(escaped[i + 1]) && isHex(escaped[i + 2]));
    }
    FUZZ_CHECK(escaped.empty() || escaped.back() != L'\\');
    FUZZ_CHECK(escapeLink(escaped) == escaped);
    if (!holdsValidEscape(link)) {
        const std::optional<std::wstring> undone = utf16FromUtf8(unescapedBytes(escaped));
        FUZZ_CHECK(undone.has_value());  // lone surrogates became U+FFFD: still UTF-8
        if (isValidUtf16(link)) FUZZ_CHECK(*undone == link);
    }

    // The bound, at the edge of the text's own length and at the fixed ones.
    const std::wstring prefix = vontara::kLinkUrlPrefix;
    const std::size_t end = link.find(L'\0');
    const std::wstring full = prefix + escapeLink(link.substr(0, end == std::wstring::npos ? link.size() : end));
    for (std::size_t limit : {std::size_t{0}, prefix.size(), full.size() - 1, full.size(), full.size() + 1,
                              kMaxWineHandOffLength, kMaxHandOffLength}) {
        const std::optional<std::wstring> text = handOffTextWithin(link.c_str(), limit);
        FUZZ_CHECK(text.has_value() == (full.size() <= limit));
        if (text.has_value()) FUZZ_CHECK(*text == full);
    }
    FUZZ_CHECK(handOffTextWithin(nullptr, prefix.size()) == prefix);
    return 0;
}
