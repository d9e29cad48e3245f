// Link escaping and the bound of the text the shell receives: plain text, no
// registry and no shell.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "capture/LinkEscaping.h"
#include "common/VontaraClient.h"

namespace {

struct EscapeCase {
    std::wstring link;
    std::wstring escaped;
};

const EscapeCase kEscapeCases[] = {
    {L"http://h/a.zip", L"http://h/a.zip"},
    {L"", L""},
    {L"http://h/a.zip\" --evil \"C:\\x", L"http://h/a.zip%22%20--evil%20%22C:\\x"},  // inner backslash stays
    {L"http://h/dir\\", L"http://h/dir%5C"},
    {L"http://h/dir\\\\\\", L"http://h/dir%5C%5C%5C"},  // the whole closing run
    {L"\\\\", L"%5C%5C"},
    {L"http://h/%NAME%.zip", L"http://h/%25NAME%25.zip"},
    {L"http://h/a b.zip", L"http://h/a%20b.zip"},
    {L"http://h/a\tb\r\n\x1F\x7F", L"http://h/a%09b%0D%0A%1F%7F"},
    {std::wstring(L"a\0b", 3), L"a%00b"},
    {L"http://h/%41%4a%ff.zip", L"http://h/%41%4a%ff.zip"},  // valid escapes stay, either case
    {L"%", L"%25"},
    {L"%4", L"%254"},
    {L"%4G%G4%%41", L"%254G%25G4%25%41"},
    {L"~!#$&'()*+,;=?@[]^`{|}<>", L"~!#$&'()*+,;=?@[]^`{|}<>"},
    // Beyond U+007F: the UTF-8 bytes of the character, in capitals, at each
    // length of the encoding and at its edges.
    {L"http://h/\u00E9\u20AC\U0001F600.zip", L"http://h/%C3%A9%E2%82%AC%F0%9F%98%80.zip"},
    {L"\x80\xA0\u07FF\u0800\uFFFF", L"%C2%80%C2%A0%DF%BF%E0%A0%80%EF%BF%BF"},
    {L"\U00010000\U0010FFFF", L"%F0%90%80%80%F4%8F%BF%BF"},
    // Full-width and other quotes and the ideographic blank, which best-fit
    // conversion to an ANSI code page turns into real quotes and blanks.
    {L"http://h/a\uFF02\u3000--evil\u3000\uFF02.zip", L"http://h/a%EF%BC%82%E3%80%80--evil%E3%80%80%EF%BC%82.zip"},
    {L"\u2033\u02BA", L"%E2%80%B3%CA%BA"},
    // A lone surrogate, high or low, in the middle or at the end, stands for U+FFFD.
    {std::wstring{L'a', wchar_t(0xD800), L'b'}, L"a%EF%BF%BDb"},
    {std::wstring{wchar_t(0xDC00), wchar_t(0xD83D)}, L"%EF%BF%BD%EF%BF%BD"},  // a pair in the wrong order
    {std::wstring{wchar_t(0xD83D), wchar_t(0xD83D), wchar_t(0xDE00)}, L"%EF%BF%BD%F0%9F%98%80"},
    {L"http://h/\u00E9\\", L"http://h/%C3%A9%5C"},  // the closing run still after a character beyond ASCII
};

TEST(LinkEscaping, EscapesWhatCouldSplitOrChangeTheHandlersArgument) {
    for (const EscapeCase& c : kEscapeCases) {
        SCOPED_TRACE(testing::Message() << "escape #" << (&c - kEscapeCases));
        const std::wstring escaped = escapeLink(c.link);
        EXPECT_EQ(escaped, c.escaped);
        EXPECT_EQ(escapeLink(escaped), escaped);  // never escaped twice
    }
}

TEST(LinkEscaping, EscapingTwiceChangesNothing) {
    // Every text of three units over the characters that matter: each must be a
    // fixed point after one escaping, and plain ASCII.
    const wchar_t kUnits[] = {L'%',    L'4',    L'a',    L'G',  L'\\',           L'"',           L' ',
                              L'\x01', L'\x7F', L'\xE9', L'\0', wchar_t(0xD83D), wchar_t(0xDE00)};
    for (wchar_t first : kUnits) {
        for (wchar_t second : kUnits) {
            for (wchar_t third : kUnits) {
                const std::wstring link = {first, second, third};
                const std::wstring once = escapeLink(link);
                EXPECT_EQ(escapeLink(once), once);
                for (wchar_t unit : once) {
                    EXPECT_TRUE(unit > 0x20 && unit < 0x7F && unit != L'"');
                }
                EXPECT_NE(once.back(), L'\\');
            }
        }
    }
}

struct BoundCase {
    const char* name;
    std::wstring link;
    size_t limit;
    bool fits;
};

TEST(LinkEscaping, BoundsTheTextTheShellReceives) {
    const std::wstring prefix = vontara::kLinkUrlPrefix;
    const size_t wine = kMaxWineHandOffLength - prefix.size();  // room for the link
    const size_t platform = kMaxHandOffLength - prefix.size();
    const BoundCase cases[] = {
        {"longest plain link", std::wstring(wine, L'a'), kMaxWineHandOffLength, true},
        {"one unit more", std::wstring(wine + 1, L'a'), kMaxWineHandOffLength, false},
        {"the platform's limit", std::wstring(platform, L'a'), kMaxHandOffLength, true},
        {"beyond the platform's limit", std::wstring(platform + 1, L'a'), kMaxHandOffLength, false},
        // Measured after escaping: a quote takes three units, U+00E9 six.
        {"quotes that fit once escaped", std::wstring(wine / 3, L'"'), kMaxWineHandOffLength, true},
        {"quotes beyond the bound once escaped", std::wstring(wine / 3 + 1, L'"'), kMaxWineHandOffLength, false},
        {"characters that fit once escaped", std::wstring(wine / 6, L'\u00E9'), kMaxWineHandOffLength, true},
        {"characters beyond it once escaped", std::wstring(wine / 6 + 1, L'\u00E9'), kMaxWineHandOffLength, false},
        {"huge", std::wstring(100000, L'a'), kMaxHandOffLength, false},
        {"the prefix alone", L"", prefix.size(), true},
        {"no room for the prefix", L"", prefix.size() - 1, false},
    };
    for (const BoundCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<std::wstring> text = handOffTextWithin(c.link.c_str(), c.limit);
        ASSERT_EQ(text.has_value(), c.fits);
        if (c.fits) {
            EXPECT_EQ(*text, prefix + escapeLink(c.link));
        }
    }
    // Read up to the first NUL; null reads as empty.
    const std::wstring nul = std::wstring(10, L'a') + L'\0' + std::wstring(3000, L'a');
    EXPECT_EQ(handOffTextWithin(nul.c_str(), kMaxWineHandOffLength), prefix + std::wstring(10, L'a'));
    EXPECT_EQ(handOffTextWithin(nullptr, kMaxWineHandOffLength), prefix);
}

}  // namespace
