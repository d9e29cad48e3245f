// The status text for a skins folder that cannot be written: what it says,
// and how the folder's name is shortened to fit.
#include <gtest/gtest.h>

#include <string>

#include "installer/UnwritableFolderText.h"

namespace {

std::wstring denied(const std::wstring& folder) {
    return L"Access to " + folder + L" was denied. Ask an administrator to let you write there.";
}

TEST(UnwritableFolderText, SaysWhyAndNamesTheFolder) {
    const auto anything = [](const std::wstring&) { return true; };
    EXPECT_EQ(unwritableFolderText(FolderRefusal::AccessDenied, L"C:\\Client\\Skins\\", anything),
              denied(L"C:\\Client\\Skins"));
    EXPECT_EQ(unwritableFolderText(FolderRefusal::WriteProtected, L"E:\\Client\\Skins\\", anything),
              L"E:\\Client\\Skins cannot be written: the disk is write-protected.");
}

TEST(UnwritableFolderText, LongFoldersLoseTheirMiddle) {
    const std::wstring programFiles = L"C:\\Program Files (x86)\\Vontara\\Skins\\";
    const std::wstring deep = L"C:\\" + std::wstring(200, L'd') + L"\\" + std::wstring(100, L'e') + L"\\Skins\\";
    const struct {
        const char* what;
        std::wstring folder;
        size_t room;  // the longest text that fits
        std::wstring shown;
    } cases[] = {
        {"room for the whole folder", programFiles, 200, L"C:\\Program Files (x86)\\Vontara\\Skins"},
        {"room for two last components", programFiles, denied(L"C:\\...\\Vontara\\Skins").size(),
         L"C:\\...\\Vontara\\Skins"},
        {"one unit less: one component", programFiles, denied(L"C:\\...\\Vontara\\Skins").size() - 1,
         L"C:\\...\\Skins"},
        {"one unit less again: the drive goes too", programFiles, denied(L"C:\\...\\Skins").size() - 1, L"...\\Skins"},
        {"a network share is one root", L"\\\\server\\share\\Vontara\\Skins",
         denied(L"\\\\server\\share\\...\\Skins").size(), L"\\\\server\\share\\...\\Skins"},
        {"separators of both kinds, doubled", L"c:/Client\\\\Skins\\", denied(L"c:\\...\\Skins").size(),
         L"c:\\...\\Skins"},
        // Over the text limit whole: shortened although any width would do.
        {"over the text limit", deep, 1000, L"C:\\...\\" + std::wstring(100, L'e') + L"\\Skins"},
        {"nothing fits: the shortest form", programFiles, 0, L"...\\Skins"},
        {"nothing fits a folder shorter than its other forms", L"C:\\Skins", 0, L"C:\\Skins"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto fits = [&](const std::wstring& candidate) { return candidate.size() <= c.room; };
        EXPECT_EQ(unwritableFolderText(FolderRefusal::AccessDenied, c.folder, fits), denied(c.shown));
    }
}

TEST(UnwritableFolderText, StaysWithinTheTextLimit) {
    const std::wstring name(300, L'n');
    const auto anything = [](const std::wstring&) { return true; };
    for (const std::wstring& folder : {L"C:\\" + name, L"\\\\" + name + L"\\share\\Skins", name}) {
        SCOPED_TRACE(folder.size());
        EXPECT_LE(unwritableFolderText(FolderRefusal::WriteProtected, folder, anything).size(), 259u);
    }
}

// The status line draws an ampersand as a mnemonic prefix; doubled, it shows.
TEST(UnwritableFolderText, AmpersandsAreDoubled) {
    const auto anything = [](const std::wstring&) { return true; };
    EXPECT_EQ(unwritableFolderText(FolderRefusal::AccessDenied, L"C:\\Tom & Jerry\\Skins", anything),
              denied(L"C:\\Tom && Jerry\\Skins"));
    // Measured doubled: the doubled form is what has to fit.
    const std::wstring doubled = denied(L"C:\\A&&B\\Skins");
    EXPECT_EQ(unwritableFolderText(FolderRefusal::AccessDenied, L"C:\\A&B\\Skins",
                                   [&](const std::wstring& text) { return text.size() < doubled.size(); }),
              denied(L"C:\\...\\Skins"));
}

// A folder whose name holds a right-to-left override would reverse the rest
// of the sentence: it stands in it isolated, and the marks count and are
// measured with the rest.
TEST(UnwritableFolderText, FolderThatCanReorderTheSentenceIsIsolated) {
    const std::wstring folder = L"C:\\Client\\\u202Eevil\\Skins";
    const std::wstring whole = denied(L"\u2068C:\\Client\\\u202Eevil\\Skins\u2069");
    const std::wstring end = L" was denied. Ask an administrator to let you write there.";
    const auto anything = [](const std::wstring&) { return true; };
    const std::wstring text = unwritableFolderText(FolderRefusal::AccessDenied, folder, anything);
    EXPECT_EQ(text, whole);
    EXPECT_EQ(text.substr(text.size() - end.size() - 1), L"\u2069" + end) << "the sentence is outside the isolate";
    EXPECT_EQ(unwritableFolderText(FolderRefusal::WriteProtected, folder, anything),
              L"\u2068C:\\Client\\\u202Eevil\\Skins\u2069 cannot be written: the disk is write-protected.");

    const auto upTo = [](size_t room) { return [room](const std::wstring& text) { return text.size() <= room; }; };
    EXPECT_EQ(unwritableFolderText(FolderRefusal::AccessDenied, folder, upTo(whole.size())), whole);
    const std::wstring shorter = denied(L"\u2068C:\\...\\\u202Eevil\\Skins\u2069");
    EXPECT_EQ(unwritableFolderText(FolderRefusal::AccessDenied, folder, upTo(whole.size() - 1)), shorter);
    // One unit less: the form without the override, which needs no marks.
    EXPECT_EQ(unwritableFolderText(FolderRefusal::AccessDenied, folder, upTo(shorter.size() - 1)),
              denied(L"C:\\...\\Skins"));
    // An override in the last component stays in every form, and so do the marks.
    const std::wstring isolatedLast = denied(L"\u2068C:\\...\\\u202Eevil\u2069");
    EXPECT_EQ(unwritableFolderText(FolderRefusal::AccessDenied, L"C:\\Client\\Skins\\\u202Eevil",
                                   upTo(isolatedLast.size())),
              isolatedLast);
    EXPECT_EQ(unwritableFolderText(FolderRefusal::AccessDenied, L"C:\\Client\\Skins\\\u202Eevil",
                                   upTo(isolatedLast.size() - 1)),
              denied(L"\u2068...\\\u202Eevil\u2069"));
}

}  // namespace
