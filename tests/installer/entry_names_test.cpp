// The rules for entry names and skin names, case by case.
#include <windows.h>
#include <shlwapi.h>

#include <gtest/gtest.h>

#include <string>

#include "EntryNames.h"

namespace {

struct NameCase {
    const char* name;
    bool acceptable;
};

TEST(EntryNames, AcceptableNames) {
    const NameCase cases[] = {
        {"../x", false},
        {"a/../x", false},
        {"a\\..\\x", false},
        {"a/..\\x", false},
        {".hidden", false},
        {"./skin.xml", false},
        {"..", false},
        {"a..b.png", true},
        {"a..", true},
        {"images/a.png", true},
        {"images/", true},
        {"skin/.hidden", true},  // only the first byte of the whole name is tested
        {"CON.png", false},
        {"nul", false},
        {"images/Aux", false},
        {"skins\\prn.tar.gz", false},
        {"com1.txt", false},
        {"LPT9", false},
        {"con .png", false},
        {"CON/a.png", true},  // flattened away: only the base name is written
        {"COM0.png", true},
        {"LPT10", true},
        {"CONSOLE.png", true},
        {"xcon", true},
        {"", true},
    };
    for (const NameCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(isAcceptableEntryName(c.name), c.acceptable);
    }
}

TEST(EntryNames, DeviceNamesInWideText) {
    for (const wchar_t* device : {L"CON", L"prn", L"Aux", L"nUl", L"COM1", L"com9", L"LPT1", L"lpt5.txt", L"nul.a.b"}) {
        SCOPED_TRACE(::testing::PrintToString(std::wstring(device)));
        EXPECT_TRUE(isReservedDeviceName(std::wstring_view(device)));
    }
    // Only A-Z fold, and superscript digits are not 1 to 9.
    for (const wchar_t* other : {L"COM", L"COM10", L"C\u00D6N", L"LPT\u00B9", L"", L".con"}) {
        SCOPED_TRACE(::testing::PrintToString(std::wstring(other)));
        EXPECT_FALSE(isReservedDeviceName(std::wstring_view(other)));
    }
}

struct ExtensionCase {
    const char* name;
    bool manifest;
};

// The extension must be the one the shell's PathFindExtensionA finds.
TEST(EntryNames, ExtensionMatchesTheShell) {
    const ExtensionCase cases[] = {
        {"manifest.xml", true},
        {"MANIFEST.XML", true},
        {"skin/manifest.xml", true},
        {"skin.v2/Manifest.Xml", true},
        {"a.b/c.xml", true},
        {"manifest.xml.bak", false},
        {"manifest.xml ", false},
        {"theme.old/readme", false},
        {"a.xml\\b", false},
        {"a.xml b", false},
        {"a b.xml", true},
        {"xml", false},
        {"a.", false},
        {"a.xmlx", false},
        {"\xC5\x81.xml", true},
        {"", false},
    };
    for (const ExtensionCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(std::string(entryExtension(c.name)), std::string(PathFindExtensionA(c.name)));
        EXPECT_EQ(isManifestEntryName(c.name), c.manifest);
    }
}

TEST(EntryNames, BaseNames) {
    EXPECT_EQ(entryBaseName(std::string_view("images/a.png")), "a.png");
    EXPECT_EQ(entryBaseName(std::string_view("a\\b/c")), "c");
    EXPECT_EQ(entryBaseName(std::string_view("images/")), "");
    EXPECT_EQ(entryBaseName(std::string_view("plain")), "plain");
    EXPECT_EQ(entryBaseName(std::wstring_view(L"skin\\manifest.xml")), L"manifest.xml");
    EXPECT_EQ(entryBaseName(std::wstring_view(L"x\\")), L"");
}

struct SkinNameCase {
    const wchar_t* name;
    bool safe;
};

TEST(EntryNames, SkinNames) {
    const SkinNameCase cases[] = {
        {L"Blue", true},
        {L"Blue Steel", true},
        {L"Dark/Blue", true},
        {L"Dark\\Blue", true},
        {L"", true},
        {L"a..b", true},
        {L"..a", true},
        {L"\u0141ódź", true},
        {L"\\x", false},
        {L"/x", false},
        {L"a:b", false},
        {L"C:x", false},
        {L"..", false},
        {L"a/../b", false},
        {L"a\\..", false},
        {L"../a", false},
        {L"CON", false},
        {L"Dark/nul.txt", false},
        {L"a\\Com3\\b", false},
        {L"CONSOLE", true},
    };
    for (const SkinNameCase& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(std::wstring(c.name)));
        EXPECT_EQ(isSafeSkinName(c.name), c.safe);
    }
}

}  // namespace
