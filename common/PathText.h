// Paths as text: which characters separate components, and the split of a
// path into its folder and its last component. Windows takes "/" for "\" in
// every path it is given, and a zip entry's or a browser's name may use
// either, so both separate. Pure: no Windows calls, so that host-built tools
// can use it too.
#pragma once

#include <cstddef>
#include <string_view>

namespace vontara {

template <typename Char>
constexpr bool isPathSeparator(Char c) {
    return c == '\\' || c == '/';
}

// The index of the path's last separator, or npos when it has none.
template <typename Char>
std::size_t lastSeparatorOf(std::basic_string_view<Char> path) {
    for (std::size_t i = path.size(); i > 0; --i) {
        if (isPathSeparator(path[i - 1])) return i - 1;
    }
    return std::basic_string_view<Char>::npos;
}

// The folder part of the path, up to and with its last separator; empty when
// it has none ("a\b.txt" gives "a\", "b.txt" gives "").
template <typename Char>
std::basic_string_view<Char> folderPartOf(std::basic_string_view<Char> path) {
    const std::size_t separator = lastSeparatorOf(path);
    return separator == std::basic_string_view<Char>::npos ? path.substr(0, 0) : path.substr(0, separator + 1);
}

// The last component, after the last separator; the whole path when it has
// none, empty when it ends in one.
template <typename Char>
std::basic_string_view<Char> lastComponentOf(std::basic_string_view<Char> path) {
    const std::size_t separator = lastSeparatorOf(path);
    return separator == std::basic_string_view<Char>::npos ? path : path.substr(separator + 1);
}

// The path without the separators that end it.
template <typename Char>
std::basic_string_view<Char> withoutTrailingSeparators(std::basic_string_view<Char> path) {
    while (!path.empty() && isPathSeparator(path.back())) path.remove_suffix(1);
    return path;
}

inline std::size_t lastSeparatorOf(std::wstring_view path) { return lastSeparatorOf<wchar_t>(path); }
inline std::wstring_view folderPartOf(std::wstring_view path) { return folderPartOf<wchar_t>(path); }
inline std::wstring_view lastComponentOf(std::wstring_view path) { return lastComponentOf<wchar_t>(path); }
inline std::wstring_view withoutTrailingSeparators(std::wstring_view path) {
    return withoutTrailingSeparators<wchar_t>(path);
}

}  // namespace vontara
