#include "capture/LinkClassification.h"

#include <string_view>

#include "capture/LinkEscaping.h"
#include "capture/Lowercase.h"
#include "common/PathText.h"

namespace {

std::wstring_view textOf(const wchar_t* text) {
    return text != nullptr ? std::wstring_view(text) : std::wstring_view();
}

std::wstring extensionAfterLastDot(std::wstring_view name) {
    const size_t dot = name.rfind(L'.');
    if (dot == std::wstring_view::npos) return std::wstring();
    return lowercase(std::wstring(name.substr(dot + 1)));
}

bool isListed(const std::wstring& extension, const std::wstring& captureList) {
    return !extension.empty() && listContainsExtension(captureList, extension);
}

}  // namespace

std::wstring extensionOf(const wchar_t* url) {
    std::wstring_view segment = textOf(url);
    // The fragment is never part of the address a server sees, and a "/" in
    // it names no segment: it goes first, from the first "#" on, which no
    // path or query holds unescaped ("x#a/b.zip" names no file).
    segment = segment.substr(0, segment.find(L'#'));
    // The segment is chosen before the query is cut, so a "/" inside the query
    // moves the segment into the query.
    const size_t slash = segment.rfind(L'/');
    if (slash != std::wstring_view::npos) segment.remove_prefix(slash + 1);
    // The query and the segment's parameters ("a.zip;jsessionid=1"): the one
    // that comes first ends the name.
    segment = segment.substr(0, segment.find_first_of(L"?;"));
    return extensionAfterLastDot(segment);
}

std::wstring extensionOfFileName(const wchar_t* baseName) { return extensionAfterLastDot(textOf(baseName)); }

bool listContainsExtension(std::wstring list, const std::wstring& extension) {
    const std::wstring key = L"|" + extension + L"|";
    return lowercase(std::move(list)).find(key) != std::wstring::npos;
}

bool isCapturedDownload(const wchar_t* url, std::optional<std::wstring_view> fileName, const std::wstring& captureList,
                        std::size_t bound) {
    // The bound first: it reads a huge URL no further than the bound.
    if (!handOffTextWithin(url, bound).has_value()) return false;
    if (isListed(extensionOf(url), captureList)) return true;
    if (!fileName) return false;
    // A file name's own rule: "#" and ";" are part of a name such as "a#1.zip".
    const std::wstring baseName(vontara::lastComponentOf(*fileName));
    return isListed(extensionOfFileName(baseName.c_str()), captureList);
}
