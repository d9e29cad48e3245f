#include "capture/LinkEscaping.h"

#include <cstdint>

#include "common/VontaraClient.h"

namespace {

bool isHexDigit(wchar_t c) { return (c >= L'0' && c <= L'9') || (c >= L'A' && c <= L'F') || (c >= L'a' && c <= L'f'); }

bool isHighSurrogate(std::uint32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool isLowSurrogate(std::uint32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// A '%' that begins an escape already is left alone; that is what keeps the
// escaping idempotent.
bool startsEscape(const std::wstring& text, size_t at) {
    return at + 2 < text.size() && isHexDigit(text[at + 1]) && isHexDigit(text[at + 2]);
}

bool needsEscape(const std::wstring& link, size_t at, size_t closingRunStart) {
    const wchar_t c = link[at];
    if (c == L'"' || c == L' ' || c < 0x20 || c == 0x7F) return true;
    // Backslashes are special only before a quote: the handler's closing one.
    if (c == L'\\') return at >= closingRunStart;
    if (c == L'%') return !startsEscape(link, at);
    return false;
}

void appendByteEscape(std::wstring* out, std::uint32_t byte) {
    static const wchar_t kHex[] = L"0123456789ABCDEF";
    out->push_back(L'%');
    out->push_back(kHex[(byte >> 4) & 0xF]);
    out->push_back(kHex[byte & 0xF]);
}

// The UTF-8 escapes of the character that begins at the unit at; returns the
// number of units it took (two for a surrogate pair).
size_t appendCharacterEscapes(std::wstring* out, const std::wstring& link, size_t at) {
    // The units are UTF-16 even where wchar_t is wider (a host build).
    const std::uint32_t unit = static_cast<std::uint32_t>(link[at]) & 0xFFFF;
    std::uint32_t character = unit;
    size_t taken = 1;
    if (isHighSurrogate(unit) && at + 1 < link.size() &&
        isLowSurrogate(static_cast<std::uint32_t>(link[at + 1]) & 0xFFFF)) {
        const std::uint32_t low = static_cast<std::uint32_t>(link[at + 1]) & 0xFFFF;
        character = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
        taken = 2;
    } else if (isHighSurrogate(unit) || isLowSurrogate(unit)) {
        character = 0xFFFD;
    }
    if (character < 0x80) {
        appendByteEscape(out, character);
    } else if (character < 0x800) {
        appendByteEscape(out, 0xC0 | (character >> 6));
        appendByteEscape(out, 0x80 | (character & 0x3F));
    } else if (character < 0x10000) {
        appendByteEscape(out, 0xE0 | (character >> 12));
        appendByteEscape(out, 0x80 | ((character >> 6) & 0x3F));
        appendByteEscape(out, 0x80 | (character & 0x3F));
    } else {
        appendByteEscape(out, 0xF0 | (character >> 18));
        appendByteEscape(out, 0x80 | ((character >> 12) & 0x3F));
        appendByteEscape(out, 0x80 | ((character >> 6) & 0x3F));
        appendByteEscape(out, 0x80 | (character & 0x3F));
    }
    return taken;
}

}  // namespace

std::wstring escapeLink(const std::wstring& link) {
    // Index where the closing run of backslashes begins.
    size_t runStart = link.size();
    while (runStart > 0 && link[runStart - 1] == L'\\') --runStart;

    std::wstring escaped;
    escaped.reserve(link.size());
    for (size_t i = 0; i < link.size();) {
        if (static_cast<std::uint32_t>(link[i]) > 0x7F) {
            i += appendCharacterEscapes(&escaped, link, i);
        } else {
            if (needsEscape(link, i, runStart)) {
                appendByteEscape(&escaped, static_cast<std::uint32_t>(link[i]));
            } else {
                escaped.push_back(link[i]);
            }
            ++i;
        }
    }
    return escaped;
}

std::optional<std::wstring> handOffTextWithin(const wchar_t* link, size_t limit) {
    const std::wstring prefix = vontara::kLinkUrlPrefix;
    if (prefix.size() > limit) return std::nullopt;
    // Escaping never shortens a link, so one with more units than the room
    // left cannot fit: a huge text is read no further than that.
    const size_t room = limit - prefix.size();
    size_t length = 0;
    if (link != nullptr) {
        while (length <= room && link[length] != L'\0') ++length;
    }
    if (length > room) return std::nullopt;
    std::wstring text = prefix + escapeLink(std::wstring(link != nullptr ? link : L"", length));
    if (text.size() > limit) return std::nullopt;
    return text;
}
