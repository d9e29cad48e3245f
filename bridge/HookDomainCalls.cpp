#include "bridge/HookDomainCalls.h"

#include "hook/LinkClassification.h"
#include "hook/LinkHandOff.h"

namespace bridge {

namespace {

// A file name's own rule: "#" and ";" are part of a name such as "a#1.zip".
bool listsExtensionOf(const std::wstring& baseName, const std::wstring& captureList) {
    const std::wstring extension = extensionOfFileName(baseName.c_str());
    return !extension.empty() && listContainsExtension(captureList, extension);
}

}  // namespace

bool isListedDownload(const std::wstring& url, const std::optional<std::wstring>& fileName,
                      const std::wstring& captureList) {
    // The hook's own decision for the link, its bound included.
    if (isCapturedLink(url.c_str(), captureList)) return true;
    if (!fileName || !handOffText(url.c_str())) return false;
    // Chromium gives a base name, Firefox the full path of the target file.
    const size_t separator = fileName->find_last_of(L"/\\");
    const std::wstring baseName = separator == std::wstring::npos ? *fileName : fileName->substr(separator + 1);
    return listsExtensionOf(baseName, captureList);
}

bool fitsHandOff(const std::wstring& url) { return handOffText(url.c_str()).has_value(); }

}  // namespace bridge
