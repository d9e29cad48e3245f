#include "installer/EntryNames.h"

#include <cstdint>

#include "common/AsciiText.h"
#include "common/PathText.h"
#include "common/Utf8Decoding.h"

namespace {

// Code page 437, the zip format's default, for the bytes 0x80 to 0xFF.
// clang-format off
constexpr char16_t kCodePage437High[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};
// clang-format on

constexpr wchar_t kReplacementCharacter = 0xFFFD;

// Decodes UTF-8, one U+FFFD for each maximal invalid subpart (the longest
// start of a well-formed sequence, or a single byte). Returns whether the
// bytes were valid throughout.
bool decodeUtf8(std::string_view bytes, std::wstring& text) {
    bool valid = true;
    for (std::size_t at = 0; at < bytes.size();) {
        const vontara::Utf8Sequence sequence = vontara::utf8SequenceAt(bytes, at);
        if (sequence.wellFormed) {
            vontara::appendUtf16(text, sequence.codePoint);
        } else {
            valid = false;
            text.push_back(kReplacementCharacter);
        }
        at += sequence.length;
    }
    return valid;
}

std::wstring decodeCodePage437(std::string_view bytes) {
    std::wstring text;
    text.reserve(bytes.size());
    for (char byte : bytes) {
        const unsigned value = static_cast<unsigned char>(byte);
        text.push_back(static_cast<wchar_t>(value < 0x80 ? value : kCodePage437High[value - 0x80]));
    }
    return text;
}

// The characters that no Windows file name may hold.
bool isForbiddenInFileName(wchar_t c) {
    if (static_cast<std::uint32_t>(c) < 0x20) return true;
    // clang-format off
    switch (c) {
    case L'<': case L'>': case L':': case L'"': case L'/': case L'\\': case L'|': case L'?': case L'*':
        return true;
    default:
        return false;
    }
    // clang-format on
}

bool endsInDotOrBlank(std::wstring_view name) { return !name.empty() && (name.back() == L'.' || name.back() == L' '); }

// A name the platform keeps as it is: no forbidden character, no trailing dot
// or blank that it would strip, and no device.
bool isOrdinaryFileName(std::wstring_view name) {
    for (wchar_t c : name) {
        if (isForbiddenInFileName(c)) return false;
    }
    return !endsInDotOrBlank(name) && !isReservedDeviceName(name);
}

}  // namespace

std::string_view entryBaseName(std::string_view name) { return vontara::lastComponentOf(name); }
std::wstring_view entryBaseName(std::wstring_view name) { return vontara::lastComponentOf(name); }

std::string_view entryExtension(std::string_view name) {
    std::size_t dot = std::string_view::npos;
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (name[i] == '\\' || name[i] == ' ') {
            dot = std::string_view::npos;
        } else if (name[i] == '.') {
            dot = i;
        }
    }
    return dot == std::string_view::npos ? std::string_view() : name.substr(dot);
}

bool isManifestEntryName(std::string_view name) { return vontara::equalsFoldedAscii(entryExtension(name), ".xml"); }

bool isReservedDeviceName(std::wstring_view baseName) {
    std::wstring_view stem = baseName.substr(0, baseName.find(L'.'));
    while (!stem.empty() && (stem.back() == L' ' || stem.back() == L'.' || stem.back() == L':')) {
        stem.remove_suffix(1);
    }

    for (std::string_view device : {"con", "prn", "aux", "nul", "conin$", "conout$"}) {
        if (vontara::equalsFoldedAscii(stem, device)) return true;
    }
    if (stem.size() != 4) return false;
    const std::wstring_view prefix = stem.substr(0, 3);
    if (!vontara::equalsFoldedAscii(prefix, "com") && !vontara::equalsFoldedAscii(prefix, "lpt")) return false;
    const wchar_t digit = stem[3];
    return (digit >= L'0' && digit <= L'9') || digit == L'\u00B9' || digit == L'\u00B2' || digit == L'\u00B3';
}

std::wstring decodeEntryName(std::string_view stored, bool utf8Flag) {
    std::wstring name;
    name.reserve(stored.size());
    if (decodeUtf8(stored, name) || utf8Flag) return name;
    return decodeCodePage437(stored);
}

bool isAcceptableEntryName(std::string_view stored, std::wstring_view name) {
    if (stored.find("../") != std::string_view::npos || stored.find("..\\") != std::string_view::npos) return false;
    if (!stored.empty() && stored.front() == '.') return false;
    // A folder entry has an empty base name and writes nothing.
    const std::wstring_view baseName = entryBaseName(name);
    return baseName.empty() || isOrdinaryFileName(baseName);
}

bool isSafeSkinName(std::wstring_view name) {
    std::size_t start = 0;
    for (;;) {
        std::size_t end = start;
        while (end < name.size() && !vontara::isPathSeparator(name[end])) ++end;
        // A component of only dots or blanks ends in one, so that rule covers
        // ".", ".." and "...".
        const std::wstring_view component = name.substr(start, end - start);
        if (component.empty() || !isOrdinaryFileName(component)) return false;
        if (end == name.size()) return true;
        start = end + 1;
    }
}
