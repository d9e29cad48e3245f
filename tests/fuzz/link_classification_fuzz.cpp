// Link classification: the extension is the lowercased text after a dot of
// the last path segment, unchanged by a query, by segment parameters, by
// anything after a "#" or by more leading segments; a file name's extension
// is the one of a link for a name that holds none of "/?#;"; a list that
// holds an extension still holds it with more text around it; a link is
// captured exactly when its extension or its file name's is listed and its
// hand-off fits the bound it is given.
#include <algorithm>
#include <clocale>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "tests/fuzz/FuzzInput.h"
#include "capture/LinkClassification.h"
#include "capture/LinkEscaping.h"
#include "capture/Lowercase.h"
#include "common/PathText.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    std::setlocale(LC_CTYPE, "C.UTF-8");
    return 0;
}

// The first byte gives the URL's length in units; the URL and then the
// capture list follow as pairs of bytes.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::size_t urlBytes = std::min<std::size_t>(data[0] * 2u, size - 1);
    std::wstring url = wideFromBytes(data + 1, urlBytes);
    const std::wstring list = wideFromBytes(data + 1 + urlBytes, size - 1 - urlBytes);
    url.resize(std::min(url.size(), url.find(L'\0')));  // the URL is read up to its first NUL

    const std::wstring extension = extensionOf(url.c_str());
    FUZZ_CHECK(extension.size() < url.size() || extension.empty());
    FUZZ_CHECK(extension.find_first_of(L"./?#;") == std::wstring::npos);
    FUZZ_CHECK(extensionOf((L"http://h/" + url).c_str()) == extension);
    FUZZ_CHECK(extensionOf((url + L"?q=a.b").c_str()) == extension);
    FUZZ_CHECK(extensionOf((url + L";p=a.b").c_str()) == extension);
    FUZZ_CHECK(extensionOf((url + L"#" + list).c_str()) == extension);  // a "/" after the "#" too
    FUZZ_CHECK(extensionOf((url + std::wstring(L"\0.x", 3)).c_str()) == extension);

    const std::wstring fileExtension = extensionOfFileName(url.c_str());
    FUZZ_CHECK(fileExtension.find(L'.') == std::wstring::npos);
    FUZZ_CHECK(extensionOfFileName((url + L"#;?.Zip").c_str()) == L"zip");
    if (url.find_first_of(L"/?#;") == std::wstring::npos) FUZZ_CHECK(fileExtension == extension);

    const bool fits = handOffTextWithin(url.c_str(), kMaxHandOffLength).has_value();
    const auto listed = [&list](const std::wstring& e) { return !e.empty() && listContainsExtension(list, e); };
    FUZZ_CHECK(isCapturedDownload(url.c_str(), std::nullopt, list, kMaxHandOffLength) == (fits && listed(extension)));
    if (!extension.empty()) {
        FUZZ_CHECK(isCapturedDownload(url.c_str(), std::nullopt, L"|" + extension + L"|", kMaxHandOffLength) == fits);
        // Any bound, not only the platform's: a URL of n units needs at least
        // n + 14 ("lumbrel://url:"), and escapes only add to it.
        const std::size_t bound = url.size() + 14 + data[0] % 8;
        FUZZ_CHECK(isCapturedDownload(url.c_str(), std::nullopt, L"|" + extension + L"|", bound) ==
                   handOffTextWithin(url.c_str(), bound).has_value());
        FUZZ_CHECK(!isCapturedDownload(url.c_str(), std::nullopt, L"|" + extension + L"|", url.size() + 13));
    }
    // The same text as a file name: its last component's extension counts too.
    const std::wstring lastComponent(vontara::lastComponentOf(url));
    FUZZ_CHECK(isCapturedDownload(url.c_str(), url, list, kMaxHandOffLength) ==
               (fits && (listed(extension) || listed(extensionOfFileName(lastComponent.c_str())))));
    FUZZ_CHECK(!isCapturedDownload(url.c_str(), url, L"", kMaxHandOffLength));

    if (!extension.empty()) {
        const std::wstring lower = lowercase(extension);
        if (lower == extension) FUZZ_CHECK(listContainsExtension(L"zip|" + list + L"|" + extension + L"|", extension));
        if (listContainsExtension(list, extension)) {
            FUZZ_CHECK(listContainsExtension(L"|a|" + list, extension));
            FUZZ_CHECK(listContainsExtension(list + L"|a|", extension));
        }
    }
    FUZZ_CHECK(extensionOf(nullptr).empty());
    FUZZ_CHECK(extensionOfFileName(nullptr).empty());
    return 0;
}
