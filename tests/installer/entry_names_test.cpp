// The rules for entry names and skin names, case by case.
#include <windows.h>
#include <shlwapi.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

#include "installer/EntryNames.h"
#include "common/TextConversion.h"

namespace {

using namespace std::string_view_literals;

struct NameCase {
    const char* name;
    bool acceptable;
};

// Names without the UTF-8 flag, through both forms of the rule.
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
        {"a..", false},  // the platform would strip the trailing dots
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
        {"con..png", false},  // the stem before the first dot is "con"
        {"CON/a.png", true},  // flattened away: only the base name is written
        {"COM0.png", false},
        {"LPT10", true},
        {"CONSOLE.png", true},
        {"xcon", true},
        {"", true},
        // Characters no file name may hold; ":" would also name a device or a stream.
        {"NUL:", false},
        {"nul:.png", false},
        {"CON:", false},
        {"COM1:", false},
        {"a.png:x", false},
        {"a<b", false},
        {"a>b", false},
        {"a\"b", false},
        {"a|b", false},
        {"a?b", false},
        {"a*b", false},
        {"a\x01"
         "b",
         false},
        {"a\x1f", false},
        {"a\x7f", true},
        {"a:b/c.png", true},  // only the base name reaches the file system
        // Trailing dots and blanks.
        {"a.png.", false},
        {"a.png ", false},
        {"dir/.", false},
        {"dir/..", false},
        {"dir/ ", false},
        {" a.png", true},
        {"a.png./", true},  // a folder entry: nothing is written
        // Device names beyond the classic ones.
        {"COM\xC2\xB9", false},  // COM¹ in UTF-8
        {"lpt\xC2\xB3.txt", false},
        {"COM\xFD.png", false},  // COM² in code page 437
        {"COM\xC2\xB4", true},   // an acute accent is no digit
        {"conin$", false},
        {"CONOUT$.txt", false},
        {"conin", true},
        {"caf\x82.png", true},
    };
    for (const NameCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(isAcceptableEntryName(c.name, decodeEntryName(c.name, false)), c.acceptable);
    }
}

struct FlaggedNameCase {
    const char* stored;
    std::wstring_view name;
    bool acceptable;
};

// The stored bytes and the decoded name are both tested.
TEST(EntryNames, AcceptableStoredAndDecodedNames) {
    const FlaggedNameCase cases[] = {
        {"COM\xFD.png", L"COM\uFFFD.png", true},  // the same bytes under the UTF-8 flag
        {"../x", L"x", false},
        {".x", L"x", false},
        {"x", L"CON", false},
        {"x", L"a\0b"sv, false},
        {"x", L"LPT\u00B2", false},
        {"x", L"dir/a:b", false},
        {"x", L"dir\\a.", false},
        {"x", L"dir/", true},
    };
    for (const FlaggedNameCase& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(std::wstring(c.name)));
        EXPECT_EQ(isAcceptableEntryName(c.stored, c.name), c.acceptable);
    }
}

TEST(EntryNames, DeviceNamesInWideText) {
    for (const wchar_t* device :
         {L"CON",         L"prn",       L"Aux",       L"nUl",      L"COM1",        L"com9",
          L"LPT1",        L"lpt5.txt",  L"nul.a.b",   L"COM0",     L"lpt0",        L"COM\u00B9",
          L"com\u00B2.x", L"LPT\u00B3", L"LPT\u00B9", L"conin$",   L"CONOUT$.txt", L"CoNiN$",
          L"NUL:",        L"nul:.png",  L"con .png",  L"con..png", L"con. .x",     L"COM1: .txt"}) {
        SCOPED_TRACE(::testing::PrintToString(std::wstring(device)));
        EXPECT_TRUE(isReservedDeviceName(std::wstring_view(device)));
    }
    // Only A-Z fold, and only the superscripts 1 to 3 count as digits.
    for (const wchar_t* other : {L"COM", L"COM10", L"C\u00D6N", L"LPT\u2074", L"COM\u00B0", L"", L".con", L"conin",
                                 L"CONOUT", L"conout$x", L" con", L"con x", L"CON\uFF04"}) {
        SCOPED_TRACE(::testing::PrintToString(std::wstring(other)));
        EXPECT_FALSE(isReservedDeviceName(std::wstring_view(other)));
    }
}

struct DecodeCase {
    const char* stored;
    bool utf8Flag;
    const wchar_t* name;
};

TEST(EntryNames, DecodedNames) {
    // clang-format off
    const DecodeCase cases[] = {
        {"", false, L""},
        {"", true, L""},
        {"skin.xml", false, L"skin.xml"},
        {"caf\x82.png", false, L"caf\u00E9.png"},  // code page 437, as Windows' archivers write it
        {"caf\x82.png", true, L"caf\uFFFD.png"},
        {"caf\xC3\xA9.png", false, L"caf\u00E9.png"},  // raw UTF-8 without the flag
        {"caf\xC3\xA9.png", true, L"caf\u00E9.png"},
        {"\xF0\x9F\x98\x80", false, L"\xD83D\xDE00"},
        {"\xEF\xBF\xBF", true, L"\xFFFF"},
        {"\xF4\x8F\xBF\xBF", true, L"\xDBFF\xDFFF"},
        // One invalid byte turns the whole name to code page 437.
        {"\xC3\xA9\x82", false, L"\u251C\u2310\u00E9"},
        {"\xC0\xAF", false, L"\u2514\u00BB"},          // overlong "/"
        {"\xC0\xAF", true, L"\uFFFD\uFFFD"},
        {"\xE0\x80\xAF", true, L"\uFFFD\uFFFD\uFFFD"},  // overlong, three bytes
        {"\xED\xA0\x80", false, L"\u03C6\u00E1\u00C7"},  // a surrogate
        {"\xED\xA0\x80", true, L"\uFFFD\uFFFD\uFFFD"},
        {"\xF4\x90\x80\x80", true, L"\uFFFD\uFFFD\uFFFD\uFFFD"},  // beyond U+10FFFF
        {"\xF5\x80", true, L"\uFFFD\uFFFD"},
        {"a\xE2\x82" "b", true, L"a\uFFFD" L"b"},  // a truncated sequence is one subpart
        {"a\xF0\x9F\x98", true, L"a\uFFFD"},
        {"\x80", true, L"\uFFFD"},
        {"\xFF", false, L"\u00A0"},
    };
    // clang-format on
    for (const DecodeCase& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(std::string(c.stored)) + (c.utf8Flag ? " flagged" : ""));
        EXPECT_EQ(decodeEntryName(c.stored, c.utf8Flag), c.name);
    }
}

// Under the flag the name reads as the platform's UTF-8 converter reads it.
// Wine's converter gives fewer U+FFFD than one per maximal invalid subpart for
// an overlong second byte, a surrogate or a value beyond U+10FFFF (ED A0 80
// gives two), so those are left to the table above.
TEST(EntryNames, FlaggedNamesMatchThePlatform) {
    for (const char* stored : {"caf\xC3\xA9.png", "caf\x82.png", "\xF0\x9F\x98\x80", "\xC0\xAF",
                               "a\xE2\x82"
                               "b",
                               "a\xF0\x9F\x98", "\x80\xBF", "\xF5\x80"}) {
        SCOPED_TRACE(::testing::PrintToString(std::string(stored)));
        const std::optional<std::wstring> expected = vontara::wideFromCodePage(CP_UTF8, stored);
        ASSERT_TRUE(expected);
        EXPECT_EQ(decodeEntryName(stored, true), *expected);
    }
}

// The code page 437 table is the platform's own.
TEST(EntryNames, CodePage437MatchesThePlatform) {
    for (int byte = 0x80; byte <= 0xFF; ++byte) {
        SCOPED_TRACE(byte);
        const char stored[] = {static_cast<char>(byte), '\0'};
        const std::optional<std::wstring> expected = vontara::wideFromCodePage(437, std::string_view(stored, 1));
        ASSERT_TRUE(expected);
        ASSERT_EQ(expected->size(), 1u);
        EXPECT_EQ(decodeEntryName(stored, false), *expected);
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
        {L"a..b", true},
        {L"..a", true},
        {L"\u0141ódź", true},
        {L"Languages", true},  // a folder of its own, refused only where the skins folder is known
        {L" Blue", true},
        {L"", false},  // the skins folder itself
        {L".", false},
        {L"...", false},
        {L" ", false},
        {L"\\x", false},
        {L"/x", false},
        {L"a/", false},  // a trailing separator leaves an empty last component
        {L"a\\", false},
        {L"a//b", false},
        {L"a:b", false},
        {L"C:x", false},
        {L"..", false},
        {L"a/../b", false},
        {L"a\\..", false},
        {L"../a", false},
        {L"a/./b", false},
        {L"Blue.", false},
        {L"Blue ", false},
        {L"Dark /Blue", false},
        {L"a<b", false},
        {L"a>b", false},
        {L"a\"b", false},
        {L"a|b", false},
        {L"a?b", false},
        {L"a*b", false},
        {L"a\tb", false},
        {L"CON", false},
        {L"Dark/nul.txt", false},
        {L"a\\Com3\\b", false},
        {L"COM0", false},
        {L"lpt\u00B2", false},
        {L"Dark/conout$", false},
        {L"con .x", false},
        {L"CONSOLE", true},
    };
    for (const SkinNameCase& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(std::wstring(c.name)));
        EXPECT_EQ(isSafeSkinName(c.name), c.safe);
    }
}

}  // namespace
