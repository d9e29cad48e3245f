// The text naming a skins folder that refused its files: whatever the folder
// (the client's Path value is any text), the text keeps the path limit,
// keeps its sentence whole unless even the shortest form is too long, names
// the folder whole or as "..." and its last components, and keeps the
// sentence outside any isolate that the folder's name stands in.
#include <cstdint>
#include <string>
#include <string_view>

#include "tests/fuzz/FuzzInput.h"
#include "installer/UnwritableFolderText.h"

namespace {

bool isSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

bool isIsolateMark(wchar_t c) { return c >= 0x2066 && c <= 0x2069; }

std::wstring withoutIsolateMarks(const std::wstring& text) {
    std::wstring plain;
    for (wchar_t c : text) {
        if (!isIsolateMark(c)) plain.push_back(c);
    }
    return plain;
}

// Where the isolate begun at text[start] ends, by the pairing rule of the
// bidirectional algorithm; npos when it runs to the end of the text.
std::size_t isolateEnd(const std::wstring& text, std::size_t start) {
    std::size_t depth = 0;
    for (std::size_t i = start + 1; i < text.size(); ++i) {
        if (text[i] >= 0x2066 && text[i] <= 0x2068) ++depth;
        if (text[i] == 0x2069) {
            if (depth == 0) return i;
            --depth;
        }
    }
    return std::wstring::npos;
}

std::wstring undoubledAmpersands(const std::wstring& text) {
    std::wstring plain;
    for (std::size_t i = 0; i < text.size(); ++i) {
        plain.push_back(text[i]);
        if (text[i] == L'&' && i + 1 < text.size() && text[i + 1] == L'&') ++i;
    }
    return plain;
}

}  // namespace

// The first byte chooses the refusal and how wide the line is; the rest is the folder.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const FolderRefusal refusal = (data[0] & 1) != 0 ? FolderRefusal::WriteProtected : FolderRefusal::AccessDenied;
    const std::size_t room = static_cast<std::size_t>(data[0] >> 1) * 3;
    std::wstring folder = wideFromBytes(data + 1, size - 1);

    const std::wstring text = unwritableFolderText(refusal, folder, [room](const std::wstring& candidate) {
        return candidate.size() <= room;
    });
    FUZZ_CHECK(text.size() <= 259);
    if (text.size() == 259) return 0;  // even the shortest form was cut to the limit

    const std::wstring start = refusal == FolderRefusal::AccessDenied ? L"Access to " : L"";
    const std::wstring end = refusal == FolderRefusal::AccessDenied
                                 ? L" was denied. Ask an administrator to let you write there."
                                 : L" cannot be written: the disk is write-protected.";
    FUZZ_CHECK(text.size() >= start.size() + end.size());
    FUZZ_CHECK(text.compare(0, start.size(), start) == 0);
    FUZZ_CHECK(text.compare(text.size() - end.size(), end.size(), end) == 0);

    std::wstring named = text.substr(start.size(), text.size() - start.size() - end.size());
    // An isolated name: the isolate begun before it ends right after it.
    if (!named.empty() && named.front() == 0x2068) FUZZ_CHECK(isolateEnd(named, 0) == named.size() - 1);
    // The name compares without those marks. Marks of the folder's own are
    // kept or dropped as the isolate needs, so such a folder is not compared.
    named = undoubledAmpersands(withoutIsolateMarks(named));
    if (withoutIsolateMarks(folder) != folder) return 0;
    while (!folder.empty() && isSeparator(folder.back())) folder.pop_back();
    if (named == folder) return 0;
    // Shortened: "..." stands for the middle (after the root, if any), and
    // what follows it ends the folder, with its separators written as one "\\".
    std::wstring normalised;
    for (wchar_t c : folder) {
        if (isSeparator(c) && !normalised.empty() && normalised.back() == L'\\') continue;
        normalised.push_back(isSeparator(c) ? L'\\' : c);
    }
    bool shortened = false;
    for (std::size_t dots = named.find(L"...\\"); dots != std::wstring::npos && !shortened;
         dots = named.find(L"...\\", dots + 1)) {
        if (dots != 0 && named[dots - 1] != L'\\') continue;
        // The components after "...\\", which end the folder from a component's start.
        const std::wstring_view tail = std::wstring_view(named).substr(dots + 4);
        if (tail.empty() || tail.size() >= normalised.size()) continue;
        const std::size_t from = normalised.size() - tail.size();
        shortened = normalised.compare(from, tail.size(), tail) == 0 &&
                    (normalised[from - 1] == L'\\' || normalised[from - 1] == L':');
    }
    FUZZ_CHECK(shortened);
    return 0;
}
