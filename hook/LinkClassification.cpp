#include "hook/LinkClassification.h"

#include <string_view>

#include "hook/LinkHandOff.h"
#include "hook/Lowercase.h"

std::wstring extensionOf(const wchar_t* url) {
    std::wstring_view segment = url != nullptr ? std::wstring_view(url) : std::wstring_view();
    // The segment is chosen before the query is cut, so a "/" inside the query
    // moves the segment into the query.
    const size_t slash = segment.rfind(L'/');
    if (slash != std::wstring_view::npos) segment.remove_prefix(slash + 1);
    const size_t query = segment.find(L'?');
    if (query != std::wstring_view::npos) segment = segment.substr(0, query);
    const size_t dot = segment.rfind(L'.');
    if (dot == std::wstring_view::npos) return std::wstring();
    return lowercase(std::wstring(segment.substr(dot + 1)));
}

bool listContainsExtension(std::wstring list, const std::wstring& extension) {
    const std::wstring key = L"|" + extension + L"|";
    return lowercase(std::move(list)).find(key) != std::wstring::npos;
}

bool isCapturedLink(const wchar_t* url, const std::wstring& captureList) {
    // The bound first: it reads a huge URL no further than the bound.
    if (!handOffText(url).has_value()) return false;
    const std::wstring extension = extensionOf(url);
    return !extension.empty() && listContainsExtension(captureList, extension);
}
