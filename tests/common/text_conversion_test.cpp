// The shared conversions between UTF-16 and byte texts.
#include <windows.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

#include "common/TextConversion.h"

namespace {

TEST(TextConversion, WideFromCodePage) {
    const struct {
        UINT codePage;
        std::string_view bytes;
        std::wstring wide;
    } cases[] = {
        {CP_UTF8, "", L""},
        {CP_UTF8, "skin/a.png", L"skin/a.png"},
        {CP_UTF8, "caf\xC3\xA9", L"caf\u00E9"},
        {CP_UTF8, "\xF0\x9F\x98\x80", L"\U0001F600"},                      // a surrogate pair
        {CP_UTF8, "x\xC3", L"x\uFFFD"},                                    // cut sequence
        {CP_UTF8, std::string_view("a\0b", 3), std::wstring(L"a\0b", 3)},  // embedded zeros stay
        {437, "\x80\xE1", L"\u00C7\u00DF"},
        {1252, "\x80", L"\u20AC"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(std::string(c.bytes)));
        EXPECT_EQ(vontara::wideFromCodePage(c.codePage, c.bytes), c.wide);
    }
}

TEST(TextConversion, AnUnknownCodePageGivesNothing) {
    EXPECT_FALSE(vontara::wideFromCodePage(12345, "text").has_value());
}

TEST(TextConversion, Utf8FromWide) {
    const struct {
        std::wstring wide;
        std::string bytes;
    } cases[] = {
        {L"", ""},
        {L"skin/a.png", "skin/a.png"},
        {L"caf\u00E9\n", "caf\xC3\xA9\n"},
        {L"\U0001F600", "\xF0\x9F\x98\x80"},
        {std::wstring(1, static_cast<wchar_t>(0xD800)), "\xEF\xBF\xBD"},  // an unpaired surrogate
        {std::wstring(L"a\0b", 3), std::string("a\0b", 3)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.bytes));
        EXPECT_EQ(vontara::utf8FromWide(c.wide), c.bytes);
    }
}

}  // namespace
