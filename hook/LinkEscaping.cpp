#include "LinkEscaping.h"

namespace {

bool isHexDigit(wchar_t c) {
    return (c >= L'0' && c <= L'9') || (c >= L'A' && c <= L'F') || (c >= L'a' && c <= L'f');
}

// A '%' that begins an escape already is left alone; that is what keeps the
// escaping idempotent.
bool startsEscape(const std::wstring& text, size_t at) {
    return at + 2 < text.size() && isHexDigit(text[at + 1]) && isHexDigit(text[at + 2]);
}

bool needsEscape(const std::wstring& link, size_t at, size_t closingRunStart) {
    const wchar_t c = link[at];
    if (c == L'"' || c == L' ' || c < 0x20 || c == 0x7F) return true;
    // Backslashes are special only before a quote: the handler's closing one.
    if (c == L'\\') return at >= closingRunStart;
    if (c == L'%') return !startsEscape(link, at);
    return false;
}

void appendEscape(std::wstring* out, wchar_t c) {
    static const wchar_t kHex[] = L"0123456789ABCDEF";
    out->push_back(L'%');
    out->push_back(kHex[(c >> 4) & 0xF]);
    out->push_back(kHex[c & 0xF]);
}

}  // namespace

bool exceedsLinkLimit(const wchar_t* link) {
    if (link == nullptr) return false;
    // Bounded: a huge text need not be measured to its end.
    size_t length = 0;
    while (length <= kMaxLinkLength && link[length] != L'\0') ++length;
    return length > kMaxLinkLength;
}

std::wstring escapeLink(const std::wstring& link) {
    // Index where the closing run of backslashes begins.
    size_t runStart = link.size();
    while (runStart > 0 && link[runStart - 1] == L'\\') --runStart;

    std::wstring escaped;
    escaped.reserve(link.size());
    for (size_t i = 0; i < link.size(); ++i) {
        if (needsEscape(link, i, runStart)) {
            appendEscape(&escaped, link[i]);
        } else {
            escaped.push_back(link[i]);
        }
    }
    return escaped;
}
