#include "installer/IsolatedText.h"

namespace {

bool isIsolateInitiator(wchar_t c) { return c >= L'\u2066' && c <= kFirstStrongIsolate; }

// Whether the unit can reorder text beside it in a left-to-right sentence:
// right-to-left scripts and their digits (Hebrew to Arabic Extended-A, the
// Hebrew and Arabic presentation forms), the directional marks, embeddings,
// overrides and isolates, and any surrogate, since the right-to-left scripts
// beyond the first plane are not worth telling apart from the rest there.
// Everything else is left-to-right or neutral, which a left-to-right
// sentence keeps in place.
bool canReorder(wchar_t c) {
    return (c >= L'\u0590' && c <= L'\u08FF') || (c >= L'\uFB1D' && c <= L'\uFDFF') ||
           (c >= L'\uFE70' && c <= L'\uFEFE') || c == L'\u061C' || c == L'\u200E' || c == L'\u200F' ||
           (c >= L'\u202A' && c <= L'\u202E') || (c >= L'\u2066' && c <= kPopDirectionalIsolate) ||
           (c >= 0xD800 && c <= 0xDFFF);
}

}  // namespace

std::wstring isolatedText(std::wstring_view text) {
    bool reorders = false;
    for (wchar_t c : text) reorders = reorders || canReorder(c);
    if (!reorders) return std::wstring(text);

    std::wstring isolated(1, kFirstStrongIsolate);
    size_t open = 0;  // the text's own isolates not yet closed
    for (wchar_t c : text) {
        if (c == kPopDirectionalIsolate) {
            if (open == 0) continue;  // it would close ours
            --open;
        } else if (isIsolateInitiator(c)) {
            ++open;
        }
        isolated += c;
    }
    isolated.append(open + 1, kPopDirectionalIsolate);
    return isolated;
}
