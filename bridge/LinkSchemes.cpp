#include "bridge/LinkSchemes.h"

#include <algorithm>
#include <iterator>

#include "common/AsciiText.h"

namespace bridge {

namespace {

bool isIgnoredAtEnds(wchar_t c) { return c <= L' '; }
bool isIgnoredAnywhere(wchar_t c) { return c == L'\t' || c == L'\n' || c == L'\r'; }
bool isAsciiLetter(wchar_t c) { return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z'); }
bool isSchemeCharacter(wchar_t c) {
    return isAsciiLetter(c) || (c >= L'0' && c <= L'9') || c == L'+' || c == L'-' || c == L'.';
}

bool startsWith(std::wstring_view text, std::wstring_view prefix) {
    return text.size() >= prefix.size() && text.substr(0, prefix.size()) == prefix;
}

// The refused schemes and families, as documented at isLinkToHandOver.
// clang-format off
constexpr std::wstring_view kRefusedSchemes[] = {
    L"javascript", L"vbscript", L"data",    L"blob",    L"filesystem", L"file",         L"about",
    L"resource",   L"jar",      L"view-source", L"intent", L"chrome",  L"devtools",     L"edge",
    L"brave",      L"opera",    L"vivaldi", L"isolated-app", L"ms-browser-extension",
};
// clang-format on
constexpr std::wstring_view kRefusedFamilies[] = {L"chrome-", L"moz-"};

}  // namespace

std::wstring schemeOf(std::wstring_view link) {
    const auto first = std::find_if_not(link.begin(), link.end(), isIgnoredAtEnds);
    const auto last = std::find_if_not(link.rbegin(), std::make_reverse_iterator(first), isIgnoredAtEnds).base();
    std::wstring scheme;
    for (auto at = first; at != last; ++at) {
        const wchar_t c = *at;
        if (isIgnoredAnywhere(c)) continue;
        if (c == L':') return scheme;
        if (scheme.empty() ? !isAsciiLetter(c) : !isSchemeCharacter(c)) return {};
        scheme += vontara::foldAsciiLower(c);
    }
    return {};
}

bool isWebLink(std::wstring_view link) {
    const std::wstring scheme = schemeOf(link);
    return scheme == L"http" || scheme == L"https" || scheme == L"ftp";
}

bool isLinkToHandOver(std::wstring_view link) {
    const std::wstring scheme = schemeOf(link);
    if (scheme.size() < 2) return false;
    if (std::find(std::begin(kRefusedSchemes), std::end(kRefusedSchemes), scheme) != std::end(kRefusedSchemes)) {
        return false;
    }
    return std::none_of(std::begin(kRefusedFamilies), std::end(kRefusedFamilies),
                        [&](std::wstring_view family) { return startsWith(scheme, family); });
}

}  // namespace bridge
