// The hook's settings and link classification, in-process, with the client's keys in a
// registry sandbox.
#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <optional>
#include <string>
#include <thread>

#include "capture/HookSettings.h"
#include "capture/LinkClassification.h"
#include "capture/LinkEscaping.h"
#include "capture/LinkHandOff.h"
#include "tests/support/RegistrySandbox.h"
#include "common/ScopedWin.h"
#include "common/VontaraClient.h"

namespace {

using namespace testing_support;

// The decisions as the hook object makes them, from the list as read.
bool isCapturedUrl(const wchar_t* url) {
    return isCapturedDownload(url, std::nullopt, readCaptureList(), handOffLimit());
}
bool isCapturedExtension(const std::wstring& extension) { return listContainsExtension(readCaptureList(), extension); }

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
    {L"http://host/dl?path=/pub/a.zip", L"zip", true},  // the last "/" lies in the query
    {L"http://host/a.zip?from=x/y", L"", false},        // segment "y"
    {L"http://host/a.zip#top", L"zip", true},           // the fragment is cut
    {L"http://host/page.html#a.zip", L"html", false},
    {L"http://host/a.zip?x#y", L"zip", true},
    {L"http://host/x#a/b.zip", L"", false},  // a "/" in the fragment names no segment
    {L"http://host/a.zip#", L"zip", true},
    {L"http://host/a#b?c.zip", L"", false},  // a "?" in the fragment is the fragment's
    {L"http://host/dl?path=/pub/a.zip#top", L"zip", true},
    {L"http://host/a.zip;jsessionid=1", L"zip", true},  // a segment's parameters are cut
    {L"http://host/a.zip;v=1.2", L"zip", true},
    {L"http://host/a;v=1.zip", L"", false},
    {L"http://host/a.rar;x/b.zip", L"zip", true},  // parameters of an earlier segment
    {L"http://host/get;x?f=a.rar", L"", false},
    {L"http://host/a.zip?p=1;2", L"zip", true},
    {L"http://host/archive.tar.gz", L"gz", false},
    {L"http://host/dir/", L"", false},
    {L"http://host/README", L"", false},
    {L"http://host/file.", L"", false},
    {L"http://host/.zip", L"zip", true},
    {L"http://www.example.com", L"com", false},    // no path: the host name is the segment
    {L"C:\\dir\\file.zip", L"zip", true},          // no "/" at all
    {L"http://host/dir\\file.RAR", L"rar", true},  // a backslash is an ordinary character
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

TEST(LinkClassification, CapturesOnlyLinksWhoseHandOffFitsTheBound) {
    const size_t room = handOffLimit() - std::wstring(vontara::kLinkUrlPrefix).size();
    const struct {
        const char* name;
        std::wstring url;
        bool captured;
    } cases[] = {
        {"the longest link", L"http://h/" + std::wstring(room - 13, L'a') + L".zip", true},
        {"one unit more", L"http://h/" + std::wstring(room - 12, L'a') + L".zip", false},
        {"quotes beyond the bound once escaped", L"http://h/" + std::wstring(room / 3, L'"') + L".zip", false},
        {"huge", L"http://h/" + std::wstring(100000, L'a') + L".zip", false},
        {"an extension off the list", L"http://h/a.rar", false},
        {"no extension", L"http://h/zip", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(isCapturedDownload(c.url.c_str(), std::nullopt, L"|zip|", handOffLimit()), c.captured);
    }
    EXPECT_FALSE(isCapturedDownload(nullptr, std::nullopt, L"|zip|", handOffLimit()));
}

// The bound is the caller's: the hand-off text of "http://h/a.zip" is
// "lumbrel://url:" and the link, 28 units, and a quote takes three once escaped.
TEST(LinkClassification, TakesTheBoundItIsGiven) {
    const struct {
        const wchar_t* url;
        std::size_t bound;
        bool captured;
    } cases[] = {
        {L"http://h/a.zip", 28, true},
        {L"http://h/a.zip", 27, false},
        {L"http://h/\"a.zip", 31, true},
        {L"http://h/\"a.zip", 30, false},
        {L"", 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "bound " << c.bound);
        EXPECT_EQ(isCapturedDownload(c.url, std::nullopt, L"|zip|", c.bound), c.captured);
        // A listed file name does not lift the bound.
        EXPECT_EQ(isCapturedDownload(c.url, L"b.zip", L"|zip|", c.bound), c.captured);
    }
}

// The file name counts beside the URL: its last component after "/" or "\"
// (Chromium gives a base name, Firefox the full path), where "#", ";" and "?"
// are part of the name, read up to its first NUL.
TEST(LinkClassification, CapturesByTheFileNameToo) {
    const struct {
        const char* name;
        const wchar_t* url;
        std::optional<std::wstring> fileName;
        bool captured;
    } cases[] = {
        {"the URL alone", L"http://h/a.zip", std::nullopt, true},
        {"the URL, whatever the name", L"http://h/a.zip", L"a.pdf", true},
        {"no name, no listed URL", L"http://h/get?id=1", std::nullopt, false},
        {"a base name", L"http://h/get?id=1", L"pack.ZIP", true},
        {"a Windows path", L"http://h/get?id=1", L"C:\\Users\\u\\Downloads\\pack.zip", true},
        {"a Unix path", L"http://h/get?id=1", L"/home/u/Downloads/pack.zip", true},
        {"a listed folder, an unlisted file", L"http://h/get?id=1", L"C:\\d.zip\\pack.pdf", false},
        {"a name ending in a separator", L"http://h/get?id=1", L"C:\\d.zip\\", false},
        {"'#' is part of a name", L"http://h/get?id=1", L"a#1.zip", true},
        {"';' is part of a name", L"http://h/get?id=1", L"a.pdf;x.zip", true},
        {"'#' does not end a name", L"http://h/get?id=1", L"a.zip#top", false},
        {"an unlisted name", L"http://h/get?id=1", L"pack.pdf", false},
        {"an empty name", L"http://h/get?id=1", L"", false},
        {"read up to its first NUL", L"http://h/get?id=1", std::wstring(L"a.zip\0.pdf", 10), true},
        {"the last component of the whole name", L"http://h/get?id=1", std::wstring(L"a.zip\0/b.pdf", 12), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(isCapturedDownload(c.url, c.fileName, L"|zip|", kMaxHandOffLength), c.captured);
    }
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

// The longest list read with its terminator: the two fill the 64 KiB exactly.
constexpr size_t kLongestList = kCaptureListMaxBytes / sizeof(wchar_t) - 1;

std::wstring listOfLength(size_t length, const std::wstring& last) {
    return std::wstring(length - last.size(), L'x') + last;
}

// As a client writes many entries: |e000|e001|...| with the last one given.
std::wstring listOfEntries(int count, const std::wstring& last) {
    std::wstring list = L"|";
    for (int entry = 0; entry < count; ++entry) list += L"e" + std::to_wstring(1000 + entry).substr(1) + L"|";
    return list + last + L"|";
}

TEST_F(HookSettings, AListUpToTheCapIsReadWhole) {
    const struct {
        const char* name;
        std::wstring list;
    } cases[] = {
        {"1,023 characters", listOfLength(1023, L"|zip|")},
        {"1,024 characters", listOfLength(1024, L"|zip|")},
        {"300 entries", listOfEntries(300, L"zip")},
        {"32,767 characters", listOfLength(kLongestList, L"|zip|")},
    };
    setList(HKEY_LOCAL_MACHINE, L"|rar|");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        setList(HKEY_CURRENT_USER, c.list);
        const std::wstring read = readCaptureList();
        EXPECT_EQ(read.size(), c.list.size());
        EXPECT_TRUE(read == c.list);
        EXPECT_TRUE(isCapturedExtension(L"zip"));
        EXPECT_FALSE(isCapturedExtension(L"rar"));
    }
}

TEST_F(HookSettings, AListBeyondTheCapIsNotReadInThatHive) {
    setList(HKEY_CURRENT_USER, listOfLength(kLongestList + 1, L"|zip|"));
    EXPECT_FALSE(isCapturedExtension(L"zip"));
    setList(HKEY_LOCAL_MACHINE, L"|rar|");
    EXPECT_EQ(readCaptureList(), L"|rar|");  // never a part of the user's list
}

TEST_F(HookSettings, AnOversizedUserListFallsBackToTheMachineWithoutOverrun) {
    // Each length is read in one call with the buffer's capacity: none of them
    // may reach past it, however far it exceeds it.
    setList(HKEY_LOCAL_MACHINE, L"|zip|");
    for (size_t length : {kLongestList + 1, kLongestList + 2, 2 * kLongestList, size_t{1000000}}) {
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
    setList(HKEY_LOCAL_MACHINE, listOfLength(kLongestList + 2000, L"|rar|"));
    const std::wstring lists[] = {L"|zip|", listOfLength(kLongestList + 77, L"|rar|"),
                                  listOfLength(kLongestList + 4000, L"|rar|")};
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

TEST_F(HookSettings, DataWithoutTerminatorIsReadUpToTheCap) {
    // As binary data: Wine's registry asks room for a terminator of REG_SZ data.
    const struct {
        size_t length;
        bool read;
    } cases[] = {{1024, true}, {kLongestList + 1, true}, {kLongestList + 2, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "length " << c.length);
        const std::wstring list = listOfLength(c.length, L"|zip|");
        writeValue(HKEY_CURRENT_USER, kDownloads, kList, REG_BINARY, list.data(),
                   static_cast<DWORD>(list.size() * sizeof(wchar_t)));
        EXPECT_EQ(readCaptureList().size(), c.read ? list.size() : 0u);
    }
}

TEST_F(HookSettings, TwoOversizedListsFallBackToTheEmptyList) {
    // The machine-wide list is longer than the buffer too, but shorter than
    // the user's: it must not be read with the user's size.
    setList(HKEY_CURRENT_USER, listOfLength(kLongestList + 77, L"|rar|"));
    setList(HKEY_LOCAL_MACHINE, listOfLength(kLongestList + 1, L"|zip|"));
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
