// Case rules shared by the programs: only the letters A to Z fold, never by
// locale, so that a name compares the same on every system. Pure: no Windows
// calls, so that host-built tools can use it too.
#pragma once

#include <cstddef>
#include <string_view>

namespace vontara {

template <typename Char>
constexpr Char foldAsciiLower(Char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<Char>(c - 'A' + 'a') : c;
}

template <typename Char>
bool equalsIgnoringAsciiCase(std::basic_string_view<Char> a, std::basic_string_view<Char> b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (foldAsciiLower(a[i]) != foldAsciiLower(b[i])) return false;
    }
    return true;
}

inline bool equalsIgnoringAsciiCase(std::wstring_view a, std::wstring_view b) {
    return equalsIgnoringAsciiCase<wchar_t>(a, b);
}

// Whether text folds to lowerAscii, a lowercase ASCII literal, whatever the
// text's character type.
template <typename Char>
bool equalsFoldedAscii(std::basic_string_view<Char> text, std::string_view lowerAscii) {
    if (text.size() != lowerAscii.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (foldAsciiLower(text[i]) != static_cast<Char>(lowerAscii[i])) return false;
    }
    return true;
}

}  // namespace vontara
