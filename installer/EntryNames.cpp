#include "EntryNames.h"

namespace {

template <typename Char>
Char foldAscii(Char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<Char>(c - 'A' + 'a') : c;
}

template <typename Char>
bool equalsFolded(std::basic_string_view<Char> text, std::string_view lowerAscii) {
    if (text.size() != lowerAscii.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (foldAscii(text[i]) != static_cast<Char>(lowerAscii[i])) return false;
    }
    return true;
}

template <typename Char>
bool isSeparator(Char c) {
    return c == '/' || c == '\\';
}

template <typename Char>
std::basic_string_view<Char> baseNameOf(std::basic_string_view<Char> name) {
    for (std::size_t i = name.size(); i > 0; --i) {
        if (isSeparator(name[i - 1])) return name.substr(i);
    }
    return name;
}

template <typename Char>
bool isDeviceName(std::basic_string_view<Char> baseName) {
    std::basic_string_view<Char> stem = baseName.substr(0, baseName.find(Char('.')));
    while (!stem.empty() && stem.back() == Char(' ')) stem.remove_suffix(1);

    for (std::string_view device : {"con", "prn", "aux", "nul"}) {
        if (equalsFolded(stem, device)) return true;
    }
    if (stem.size() == 4 && stem[3] >= Char('1') && stem[3] <= Char('9')) {
        const std::basic_string_view<Char> prefix = stem.substr(0, 3);
        return equalsFolded(prefix, "com") || equalsFolded(prefix, "lpt");
    }
    return false;
}

}  // namespace

std::string_view entryBaseName(std::string_view name) { return baseNameOf(name); }
std::wstring_view entryBaseName(std::wstring_view name) { return baseNameOf(name); }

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

bool isManifestEntryName(std::string_view name) { return equalsFolded(entryExtension(name), ".xml"); }

bool isReservedDeviceName(std::string_view baseName) { return isDeviceName(baseName); }
bool isReservedDeviceName(std::wstring_view baseName) { return isDeviceName(baseName); }

bool isAcceptableEntryName(std::string_view name) {
    if (name.find("../") != std::string_view::npos || name.find("..\\") != std::string_view::npos) return false;
    if (!name.empty() && name.front() == '.') return false;
    return !isReservedDeviceName(entryBaseName(name));
}

// Interim: bytes widened one by one until the zip format's rule is in place.
std::wstring decodeEntryName(std::string_view stored, bool) {
    std::wstring name;
    for (char byte : stored) name.push_back(static_cast<wchar_t>(static_cast<unsigned char>(byte)));
    return name;
}

bool isAcceptableEntryName(std::string_view stored, std::wstring_view name) {
    return isAcceptableEntryName(stored) && !isReservedDeviceName(entryBaseName(name));
}

bool isSafeSkinName(std::wstring_view name) {
    if (!name.empty() && isSeparator(name.front())) return false;
    if (name.find(L':') != std::wstring_view::npos) return false;
    std::size_t start = 0;
    for (;;) {
        std::size_t end = start;
        while (end < name.size() && !isSeparator(name[end])) ++end;
        const std::wstring_view component = name.substr(start, end - start);
        if (component == L".." || isReservedDeviceName(component)) return false;
        if (end == name.size()) return true;
        start = end + 1;
    }
}
