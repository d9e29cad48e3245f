#include "installer/ManifestScanner.h"

#include "common/AsciiText.h"

namespace {

// "<manifest" and the one separator after it are skipped unseen.
constexpr size_t kFirstAttributeIndex = 10;

bool isBlankOrBreak(wchar_t c) { return c == L' ' || c == L'\t' || c == L'\r' || c == L'\n'; }
bool isBlank(wchar_t c) { return c == L' ' || c == L'\t'; }

}  // namespace

std::optional<std::wstring> getManifestAttribute(std::wstring_view text, std::wstring_view attribute) {
    const size_t close = text.find(L"/>");
    if (close == std::wstring_view::npos) return std::nullopt;
    const std::wstring_view element = text.substr(0, close);
    const size_t end = element.size();

    size_t i = kFirstAttributeIndex;
    while (true) {
        while (i < end && isBlankOrBreak(element[i])) ++i;
        if (i >= end) return std::nullopt;

        // Deliberate: a line break does not end a name but becomes part of it, as
        // packages already in use rely on; only blanks and tabs end a name.
        const size_t nameStart = i;
        while (i < end && element[i] != L'=' && !isBlank(element[i])) ++i;
        if (i >= end) return std::nullopt;
        const std::wstring_view name = element.substr(nameStart, i - nameStart);

        while (i < end && isBlank(element[i])) ++i;
        if (i >= end) return std::nullopt;
        if (element[i] != L'=') continue;  // a bare word: the next name starts here

        ++i;
        while (i < end && isBlank(element[i])) ++i;
        if (i >= end) return std::nullopt;

        std::wstring_view value;
        const wchar_t quote = element[i];
        if (quote == L'"' || quote == L'\'') {
            const size_t valueStart = ++i;
            const size_t closing = element.find(quote, valueStart);
            const size_t valueEnd = closing == std::wstring_view::npos ? end : closing;
            value = element.substr(valueStart, valueEnd - valueStart);
            i = closing == std::wstring_view::npos ? end : closing + 1;
        } else {
            const size_t valueStart = i;
            while (i < end && !isBlankOrBreak(element[i])) ++i;
            value = element.substr(valueStart, i - valueStart);
        }

        if (!name.empty() && vontara::equalsIgnoringAsciiCase(name, attribute)) return std::wstring(value);
    }
}
