// Entry and skin names: the decoded text is UTF-16 that keeps every ASCII
// byte, and an accepted name is one the platform stores as an ordinary file.
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

#include "installer/EntryNames.h"
#include "tests/fuzz/FuzzInput.h"

namespace {

bool isForbidden(wchar_t c) {
    return (c >= 0 && c < 0x20) || std::wstring_view(L"<>:\"/\\|?*").find(c) != std::wstring_view::npos;
}

wchar_t upperAscii(wchar_t c) { return (c >= L'a' && c <= L'z') ? static_cast<wchar_t>(c - L'a' + L'A') : c; }

// Written apart from the unit's stem rule: the name is a device name, then
// only blanks and colons, then nothing or an extension.
bool namesDevice(std::wstring_view name) {
    static const wchar_t* const kDevices[] = {L"CON",       L"PRN",       L"AUX",       L"NUL",       L"CONIN$",
                                              L"CONOUT$",   L"COM0",      L"COM1",      L"COM2",      L"COM3",
                                              L"COM4",      L"COM5",      L"COM6",      L"COM7",      L"COM8",
                                              L"COM9",      L"LPT0",      L"LPT1",      L"LPT2",      L"LPT3",
                                              L"LPT4",      L"LPT5",      L"LPT6",      L"LPT7",      L"LPT8",
                                              L"LPT9",      L"COM\u00B9", L"COM\u00B2", L"COM\u00B3", L"LPT\u00B9",
                                              L"LPT\u00B2", L"LPT\u00B3"};
    std::wstring upper(name);
    for (wchar_t& c : upper) c = upperAscii(c);
    for (const wchar_t* device : kDevices) {
        const std::wstring_view d(device);
        if (upper.compare(0, d.size(), d) != 0) continue;
        std::size_t i = d.size();
        while (i < upper.size() && (upper[i] == L' ' || upper[i] == L':')) ++i;
        if (i == upper.size() || upper[i] == L'.') return true;
    }
    return false;
}

bool isOrdinaryFileName(std::wstring_view name) {
    for (wchar_t c : name) {
        if (isForbidden(c)) return false;
    }
    return !name.empty() && name.back() != L'.' && name.back() != L' ' && !namesDevice(name);
}

std::wstring_view lastComponent(std::wstring_view name) {
    const std::size_t separator = name.find_last_of(L"/\\");
    return separator == std::wstring_view::npos ? name : name.substr(separator + 1);
}

bool isValidUtf16(std::wstring_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const wchar_t c = text[i];
        if (c < 0 || c > 0xFFFF) return false;
        if (c >= 0xDC00 && c <= 0xDFFF) return false;
        if (c >= 0xD800 && c <= 0xDBFF) {
            if (i + 1 == text.size() || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF) return false;
            ++i;
        }
    }
    return true;
}

std::string encodeUtf8(std::wstring_view text) {
    std::string bytes;
    for (std::size_t i = 0; i < text.size(); ++i) {
        std::uint32_t c = static_cast<std::uint32_t>(text[i]);
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size()) {
            c = 0x10000 + ((c - 0xD800) << 10) + (static_cast<std::uint32_t>(text[++i]) - 0xDC00);
        }
        if (c < 0x80) {
            bytes += static_cast<char>(c);
        } else if (c < 0x800) {
            bytes += static_cast<char>(0xC0 | (c >> 6));
            bytes += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            bytes += static_cast<char>(0xE0 | (c >> 12));
            bytes += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            bytes += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            bytes += static_cast<char>(0xF0 | (c >> 18));
            bytes += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            bytes += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            bytes += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return bytes;
}

template <typename Char>
std::basic_string<Char> asciiOnly(std::basic_string_view<Char> text) {
    std::basic_string<Char> ascii;
    for (Char c : text) {
        if (static_cast<std::uint32_t>(static_cast<std::make_unsigned_t<Char>>(c)) < 0x80) ascii += c;
    }
    return ascii;
}

void checkDecoding(std::string_view stored, bool utf8Flag, const std::wstring& name) {
    FUZZ_CHECK(isValidUtf16(name));
    const std::string ascii = asciiOnly(stored);
    FUZZ_CHECK(asciiOnly(std::wstring_view(name)) == std::wstring(ascii.begin(), ascii.end()));
    const bool roundTrips = encodeUtf8(name) == stored;
    if (utf8Flag) {
        FUZZ_CHECK(roundTrips || name.find(L'\uFFFD') != std::wstring::npos);
    } else {
        // Valid UTF-8 reads as UTF-8; anything else byte for byte.
        FUZZ_CHECK(roundTrips || name.size() == stored.size());
        FUZZ_CHECK(roundTrips == (decodeEntryName(stored, true) == name));
    }
}

void checkEntryName(std::string_view stored, std::wstring_view name) {
    if (!isAcceptableEntryName(stored, name)) return;
    FUZZ_CHECK(stored.find("../") == std::string_view::npos && stored.find("..\\") == std::string_view::npos);
    FUZZ_CHECK(stored.empty() || stored.front() != '.');
    const std::wstring_view baseName = lastComponent(name);
    FUZZ_CHECK(entryBaseName(name) == baseName);
    FUZZ_CHECK(baseName.empty() || isOrdinaryFileName(baseName));
}

void checkSkinName(std::wstring_view name) {
    if (!isSafeSkinName(name)) return;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = std::min(name.find_first_of(L"/\\", start), name.size());
        FUZZ_CHECK(isOrdinaryFileName(name.substr(start, end - start)));
        if (end == name.size()) break;
        start = end + 1;
    }
}

void checkExtension(std::string_view name) {
    const std::string_view extension = entryExtension(name);
    FUZZ_CHECK(extension.size() <= name.size() && name.substr(name.size() - extension.size()) == extension);
    FUZZ_CHECK(extension.empty() || extension.front() == '.');
    FUZZ_CHECK(extension.find_first_of("\\ ") == std::string_view::npos);
    FUZZ_CHECK(extension.empty() || extension.find('.', 1) == std::string_view::npos ||
               extension.find('/') != std::string_view::npos);
    if (isManifestEntryName(name)) FUZZ_CHECK(extension.size() == 4);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const bool utf8Flag = (data[0] & 1) != 0;
    const std::string_view stored = bytesAsText(data + 1, size - 1);

    const std::wstring name = decodeEntryName(stored, utf8Flag);
    checkDecoding(stored, utf8Flag, name);
    checkEntryName(stored, name);
    checkExtension(stored);

    // The same bytes as wide text reach the rules without decoding.
    const std::wstring wide = wideFromBytes(data + 1, size - 1);
    checkEntryName("x", wide);
    checkSkinName(wide);
    FUZZ_CHECK(isReservedDeviceName(std::wstring_view(wide)) == namesDevice(wide));
    return 0;
}
