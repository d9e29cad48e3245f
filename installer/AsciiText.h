// Case rules of the installer: only the letters A to Z fold, never by locale.
#pragma once

#include <string_view>

inline wchar_t foldAsciiLower(wchar_t c) {
    return (c >= L'A' && c <= L'Z') ? static_cast<wchar_t>(c - L'A' + L'a') : c;
}

inline bool equalsIgnoringAsciiCase(std::wstring_view a, std::wstring_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (foldAsciiLower(a[i]) != foldAsciiLower(b[i])) return false;
    }
    return true;
}
