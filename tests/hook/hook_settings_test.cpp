// The hook's settings, link classification and link escaping, in-process, with the client's
// keys in a registry sandbox.
#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <string>
#include <thread>

#include "HookSettings.h"
#include "LinkClassification.h"
#include "LinkEscaping.h"
#include "RegistrySandbox.h"
#include "ScopedWin.h"
#include "VontaraClient.h"

namespace {

using namespace testing_support;

const std::wstring kDownloads = vontara::kDownloadsKey;
const wchar_t* const kList = vontara::kWebHookExtensionsValue;
const wchar_t* const kSwitch = vontara::kWebHookEnableValue;

class HookSettings : public ::testing::Test {
protected:
    RegistrySandbox sandbox;

    static void setList(HKEY root, const std::wstring& list) { writeString(root, kDownloads, kList, list); }
    // The text's units without a terminator.
    static void setUnterminatedList(HKEY root, const std::wstring& list) {
        writeValue(root, kDownloads, kList, REG_SZ, list.data(), static_cast<DWORD>(list.size() * sizeof(wchar_t)));
    }
    static void setSwitch(HKEY root, DWORD value) { writeDword(root, kDownloads, kSwitch, value); }
};

struct UrlCase {
    const wchar_t* url;
    const wchar_t* extension;
    bool captured;  // with the list |zip|rar|exe|
};

const UrlCase kUrlCases[] = {
    {L"http://host/files/setup.EXE", L"exe", true},
    {L"http://host/file.zip?id=7", L"zip", true},
    {L"http://host/get.php?file=a.zip", L"php", false},
    {L"http://host/dl?path=/pub/a.zip", L"zip", true},      // the last "/" lies in the query
    {L"http://host/a.zip?from=x/y", L"", false},            // segment "y"
    {L"http://host/a.zip#top", L"zip#top", false},          // a fragment is not cut
    {L"http://host/archive.tar.gz", L"gz", false},
    {L"http://host/dir/", L"", false},
    {L"http://host/README", L"", false},
    {L"http://host/file.", L"", false},
    {L"http://host/.zip", L"zip", true},
    {L"http://www.example.com", L"com", false},             // no path: the host name is the segment
    {L"C:\\dir\\file.zip", L"zip", true},                   // no "/" at all
    {L"http://host/dir\\file.RAR", L"rar", true},           // a backslash is an ordinary character
    {L"http://host/x.a=b", L"a=b", false},
    {L"http://host/\u00C9T\u00C9.\u00C4RJ", L"\u00E4rj", false},  // beyond A-Z: the platform's table
    {L"", L"", false},
};

TEST_F(HookSettings, ClassifiesUrlsByTheExtensionOfTheirLastSegment) {
    setList(HKEY_CURRENT_USER, L"|zip|rar|exe|");
    for (const UrlCase& c : kUrlCases) {
        SCOPED_TRACE(testing::Message() << "url #" << (&c - kUrlCases));
        EXPECT_EQ(extensionOf(c.url), c.extension);
        EXPECT_EQ(isCapturedUrl(c.url), c.captured);
    }
    EXPECT_EQ(extensionOf(nullptr), L"");
    EXPECT_FALSE(isCapturedUrl(nullptr));
}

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
    const wchar_t kUnits[] = {L'%', L'4', L'a', L'G', L'\\', L'"', L' ', L'\x01', L'\x7F', L'\xE9',
                              L'\0', wchar_t(0xD83D), wchar_t(0xDE00)};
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

struct ListCase {
    const wchar_t* list;
    const wchar_t* url;
    bool captured;
};

const ListCase kListCases[] = {
    {L"|ZIP|", L"http://h/a.zip", true},
    {L"|zip|", L"http://h/A.ZIP", true},
    {L"zip|rar|exe", L"http://h/a.zip", false},  // only entries enclosed by bars count
    {L"zip|rar|exe", L"http://h/a.rar", true},
    {L"zip|rar|exe", L"http://h/a.exe", false},
    {L"| zip | rar |", L"http://h/a.zip", false},  // blanks belong to the entry
    {L"|.zip|", L"http://h/a.zip", false},
    {L"|gz|", L"http://h/archive.tar.gz", true},
    {L"|tar.gz|", L"http://h/archive.tar.gz", false},
    {L"|exe|zip|zip|", L"http://h/a.zip", true},  // order and duplicates do not matter
    {L"|\u00C4RJ|", L"http://h/a.\u00E4rj", true},
    {L"", L"http://h/a.zip", false},
};

TEST_F(HookSettings, FindsOnlyExtensionsEnclosedInBars) {
    for (const ListCase& c : kListCases) {
        SCOPED_TRACE(testing::Message() << "list #" << (&c - kListCases));
        setList(HKEY_CURRENT_USER, c.list);
        EXPECT_EQ(isCapturedUrl(c.url), c.captured);
    }
}

TEST_F(HookSettings, AnAbsentListCapturesNothing) {
    EXPECT_FALSE(isCapturedUrl(L"http://h/a.zip"));
    EXPECT_FALSE(isCapturedExtension(L"zip"));
}

TEST_F(HookSettings, TheListEndsAtItsFirstNul) {
    const std::wstring list(L"|rar|\0|zip|", 11);
    setUnterminatedList(HKEY_CURRENT_USER, list);
    EXPECT_TRUE(isCapturedExtension(L"rar"));
    EXPECT_FALSE(isCapturedExtension(L"zip"));
}

TEST_F(HookSettings, TheListIsTakenAsTextWhateverItsType) {
    const std::wstring list = L"|zip|";
    writeValue(HKEY_CURRENT_USER, kDownloads, kList, REG_BINARY, list.data(),
               static_cast<DWORD>(list.size() * sizeof(wchar_t)));
    EXPECT_TRUE(isCapturedExtension(L"zip"));
}

TEST_F(HookSettings, TheCurrentUsersListComesBeforeTheMachineWideOne) {
    setList(HKEY_LOCAL_MACHINE, L"|zip|");
    EXPECT_TRUE(isCapturedExtension(L"zip"));
    setList(HKEY_CURRENT_USER, L"|rar|");
    EXPECT_FALSE(isCapturedExtension(L"zip"));
    EXPECT_TRUE(isCapturedExtension(L"rar"));
    setList(HKEY_CURRENT_USER, L"");  // an empty list is still the user's list
    EXPECT_FALSE(isCapturedExtension(L"zip"));
}

// 1023 characters and the terminator fill the 2048-byte buffer exactly.
std::wstring listOfLength(size_t length, const std::wstring& last) {
    return std::wstring(length - last.size(), L'x') + last;
}

TEST_F(HookSettings, AListOf1023CharactersIsReadWhole) {
    setList(HKEY_CURRENT_USER, listOfLength(1023, L"|zip|"));
    EXPECT_TRUE(isCapturedExtension(L"zip"));
}

TEST_F(HookSettings, AListOf1024CharactersIsNotReadInThatHive) {
    setList(HKEY_CURRENT_USER, listOfLength(1024, L"|zip|"));
    EXPECT_FALSE(isCapturedExtension(L"zip"));
    setList(HKEY_LOCAL_MACHINE, L"|zip|");
    EXPECT_TRUE(isCapturedExtension(L"zip"));
}

TEST_F(HookSettings, AnOversizedUserListFallsBackToTheMachineWithoutOverrun) {
    // Each length is read in one call with the buffer's capacity: none of them
    // may reach past it, however far it exceeds it.
    setList(HKEY_LOCAL_MACHINE, L"|zip|");
    for (size_t length : {1024u, 1025u, 2048u, 100000u}) {
        SCOPED_TRACE(testing::Message() << "length " << length);
        setList(HKEY_CURRENT_USER, L"|rar|" + std::wstring(length - 5, L'x'));
        EXPECT_TRUE(isCapturedExtension(L"zip"));
        EXPECT_FALSE(isCapturedExtension(L"rar"));
    }
}

TEST_F(HookSettings, AUserListRewrittenDuringReadsIsReadWholeOrNotAtAll) {
    // The user's list changes between a short and oversized ones while the
    // hook reads it; the machine-wide list is oversized too, but less so than
    // the user's longest. Each read sees the short list or, for an oversized
    // one, the empty default: never a part of an oversized list (its |rar|),
    // and no read with a size that another read reported.
    setList(HKEY_LOCAL_MACHINE, L"|rar|" + std::wstring(3000, L'x'));
    const std::wstring lists[] = {L"|zip|", L"|rar|" + std::wstring(1095, L'x'), L"|rar|" + std::wstring(5000, L'x')};
    setList(HKEY_CURRENT_USER, lists[0]);
    constexpr int kRounds = 2000;
    std::atomic<bool> done{false};
    std::thread writer([&] {
        vontara::ScopedRegKey key;
        if (RegOpenKeyExW(HKEY_CURRENT_USER, kDownloads.c_str(), 0, KEY_SET_VALUE, key.receive()) != ERROR_SUCCESS) {
            return;
        }
        for (int round = 0; !done.load(); ++round) {
            const std::wstring& list = lists[round % 3];
            RegSetValueExW(key.get(), kList, 0, REG_SZ, reinterpret_cast<const BYTE*>(list.c_str()),
                           static_cast<DWORD>((list.size() + 1) * sizeof(wchar_t)));
        }
    });
    int rarSeen = 0;
    for (int round = 0; round < kRounds; ++round) {
        if (isCapturedExtension(L"rar")) ++rarSeen;
    }
    done = true;
    writer.join();
    EXPECT_EQ(rarSeen, 0);
}

TEST_F(HookSettings, AListOf1024CharactersWithoutTerminatorFitsTheBuffer) {
    // As binary data: Wine's registry asks room for a terminator of REG_SZ data.
    const std::wstring list = listOfLength(1024, L"|zip|");
    writeValue(HKEY_CURRENT_USER, kDownloads, kList, REG_BINARY, list.data(),
               static_cast<DWORD>(list.size() * sizeof(wchar_t)));
    EXPECT_TRUE(isCapturedExtension(L"zip"));
}

TEST_F(HookSettings, TwoOversizedListsFallBackToTheEmptyList) {
    // The machine-wide list is longer than the buffer too, but shorter than
    // the user's: it must not be read with the user's size.
    setList(HKEY_CURRENT_USER, listOfLength(1100, L"|rar|"));
    setList(HKEY_LOCAL_MACHINE, listOfLength(1024, L"|zip|"));
    EXPECT_FALSE(isCapturedExtension(L"zip"));
    EXPECT_FALSE(isCapturedExtension(L"rar"));
}

TEST_F(HookSettings, TheSwitchIsOffWhenAbsentOrZero) {
    EXPECT_FALSE(isHookEnabled());
    setSwitch(HKEY_CURRENT_USER, 0);
    EXPECT_FALSE(isHookEnabled());
    setSwitch(HKEY_CURRENT_USER, 1);
    EXPECT_TRUE(isHookEnabled());
    setSwitch(HKEY_CURRENT_USER, 0x80000000);
    EXPECT_TRUE(isHookEnabled());
}

TEST_F(HookSettings, TheCurrentUsersSwitchComesFirstAlsoWhenZero) {
    setSwitch(HKEY_LOCAL_MACHINE, 1);
    EXPECT_TRUE(isHookEnabled());  // absent for the user: the machine's 1
    setSwitch(HKEY_CURRENT_USER, 0);
    EXPECT_FALSE(isHookEnabled());
}

TEST_F(HookSettings, TheSwitchCountsByItsBytesWhateverItsType) {
    writeString(HKEY_CURRENT_USER, kDownloads, kSwitch, L"0");  // '0' and NUL: not all zero
    EXPECT_TRUE(isHookEnabled());
    writeString(HKEY_CURRENT_USER, kDownloads, kSwitch, L"");  // one NUL unit
    EXPECT_FALSE(isHookEnabled());
    const BYTE oneByte = 1;
    writeValue(HKEY_CURRENT_USER, kDownloads, kSwitch, REG_BINARY, &oneByte, 1);
    EXPECT_TRUE(isHookEnabled());
}

TEST_F(HookSettings, ASwitchOfMoreThanFourBytesFallsBackToTheMachine) {
    writeString(HKEY_CURRENT_USER, kDownloads, kSwitch, L"12");  // six bytes
    EXPECT_FALSE(isHookEnabled());
    setSwitch(HKEY_LOCAL_MACHINE, 1);
    EXPECT_TRUE(isHookEnabled());
    writeString(HKEY_LOCAL_MACHINE, kDownloads, kSwitch, L"1");  // four bytes of text
    EXPECT_TRUE(isHookEnabled());
    writeString(HKEY_LOCAL_MACHINE, kDownloads, kSwitch, L"12");
    EXPECT_FALSE(isHookEnabled());
}

}  // namespace
