#include "installer/UnwritableFolderText.h"

#include <utility>
#include <vector>

#include "common/DoubledCharacter.h"
#include "common/PathText.h"
#include "common/VontaraClient.h"
#include "installer/IsolatedText.h"

namespace {

constexpr wchar_t kEllipsis[] = L"...";

// "C:" of "C:\a\b", "\\server\share" of a UNC path, empty for anything else;
// the components after it, without empty ones.
struct FolderParts {
    std::wstring root;
    std::vector<std::wstring> components;
};

FolderParts splitFolder(std::wstring_view folder) {
    FolderParts parts;
    size_t start = 0;
    if (folder.size() >= 2 && vontara::isPathSeparator(folder[0]) && vontara::isPathSeparator(folder[1])) {
        // The server and the share together name the root.
        size_t end = 2;
        for (int names = 0; names < 2 && end < folder.size(); ++names) {
            while (end < folder.size() && !vontara::isPathSeparator(folder[end])) ++end;
            if (names == 0 && end < folder.size()) ++end;
        }
        parts.root = std::wstring(folder.substr(0, end));
        start = end;
    } else if (folder.size() >= 2 && folder[1] == L':') {
        parts.root = std::wstring(folder.substr(0, 2));
        start = 2;
    }
    while (start < folder.size()) {
        while (start < folder.size() && vontara::isPathSeparator(folder[start])) ++start;
        size_t end = start;
        while (end < folder.size() && !vontara::isPathSeparator(folder[end])) ++end;
        if (end > start) parts.components.emplace_back(folder.substr(start, end - start));
        start = end;
    }
    return parts;
}

// The names of the folder to show, longest first, ampersands doubled: the
// whole folder, then its root and fewer and fewer of its last components,
// then the last alone; only forms shorter than the whole, which "..." need
// not be.
std::vector<std::wstring> shortenedForms(std::wstring_view folder) {
    std::vector<std::wstring> forms{vontara::withDoubled(vontara::withoutTrailingSeparators(folder), L'&')};
    const auto offer = [&forms](const std::wstring& form) {
        std::wstring shown = vontara::withDoubled(form, L'&');
        if (shown.size() < forms.front().size()) forms.push_back(std::move(shown));
    };
    const FolderParts parts = splitFolder(folder);
    const size_t count = parts.components.size();
    if (count == 0) return forms;
    const std::wstring elided = parts.root.empty() ? kEllipsis : parts.root + L"\\" + kEllipsis;
    for (size_t kept = count - 1; kept >= 1; --kept) {
        std::wstring form = elided;
        for (size_t i = count - kept; i < count; ++i) form += L"\\" + parts.components[i];
        offer(form);
    }
    if (!parts.root.empty()) offer(kEllipsis + (L"\\" + parts.components.back()));
    return forms;
}

// The folder set apart, so that right-to-left text or marks in its name
// cannot reorder the rest of the sentence.
std::wstring sentenceFor(FolderRefusal refusal, const std::wstring& folder) {
    const std::wstring shown = isolatedText(folder);
    if (refusal == FolderRefusal::WriteProtected) return shown + L" cannot be written: the disk is write-protected.";
    return L"Access to " + shown + L" was denied. Ask an administrator to let you write there.";
}

}  // namespace

std::wstring unwritableFolderText(FolderRefusal refusal, std::wstring_view folder,
                                  const std::function<bool(const std::wstring&)>& fits) {
    std::wstring text;
    for (const std::wstring& form : shortenedForms(folder)) {
        text = sentenceFor(refusal, form);
        if (text.size() <= vontara::kMaxTextLength && fits(text)) return text;
    }
    // Nothing fits: the shortest form, cut to the text limit.
    if (text.size() > vontara::kMaxTextLength) text.resize(vontara::kMaxTextLength);
    return text;
}
