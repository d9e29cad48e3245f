// The hand-off in-process: the bound of this process's shell, whether the
// shell took the link and what reached the handler, with the real
// url_recorder.exe as the client's handler in a registry sandbox, or no
// working handler at all.
#include <gtest/gtest.h>

#include <windows.h>

#include <cwctype>
#include <string>
#include <vector>

#include "capture/LinkEscaping.h"
#include "capture/LinkHandOff.h"
#include "tests/support/ProcessRunner.h"
#include "tests/support/RegistrySandbox.h"
#include "tests/support/UrlRecorder.h"
#include "common/VontaraClient.h"

namespace {

using testing_support::RegistrySandbox;
using testing_support::UrlRecorder;

TEST(LinkHandOff, TheBoundIsWinesWhereTheProcessRunsOnWine) {
    // This suite runs under Wine only (CTest starts every test program with
    // wine), so the process must have found Wine and taken its tighter bound;
    // kMaxHandOffLength would let texts through that Wine's shell loses.
    EXPECT_EQ(handOffLimit(), kMaxWineHandOffLength);
}

TEST(LinkHandOff, AsksTheShellOnlyForATextWithinTheBound) {
    RegistrySandbox sandbox;
    UrlRecorder recorder(HKEY_CLASSES_ROOT, L"");
    const std::wstring prefix = vontara::kLinkUrlPrefix;
    const std::wstring longest(handOffLimit() - prefix.size(), L'a');

    EXPECT_EQ(handOffText(longest.c_str()), prefix + longest);
    EXPECT_FALSE(handOffText((longest + L'a').c_str()).has_value());
    EXPECT_FALSE(handOffText((longest.substr(2) + L'"').c_str()).has_value());  // a quote takes three units

    EXPECT_EQ(handOffLink((longest + L'a').c_str()).outcome, HandOffResult::BeyondBound);
    EXPECT_EQ(handOffLink((longest.substr(2) + L'"').c_str()).outcome, HandOffResult::BeyondBound);
    EXPECT_TRUE(handOffLink(longest.c_str()).handed());
    // One at a time, so that the records come in this order.
    ASSERT_TRUE(recorder.waitForCount(1));
    EXPECT_TRUE(handOffLink(nullptr).handed());  // the prefix alone
    // The longest text arrives whole: the shell of this bitness takes it.
    EXPECT_EQ(recorder.settle(2), (std::vector<std::wstring>{prefix + longest, prefix}));
}

TEST(LinkHandOff, ReportsTheShellsRefusalWithoutAWorkingHandler) {
    // What is left of a client that was uninstalled: its settings, and at most
    // a broken registration of its scheme. The shell refuses without a message
    // box (none may stay open here), with no association or a missing file.
    const struct {
        const char* name;
        const wchar_t* command;  // nullptr: no command key
        bool schemeKey;
        DWORD error;
    } cases[] = {
        {"no scheme key", nullptr, false, ERROR_NO_ASSOCIATION},
        {"the scheme key without a command", nullptr, true, ERROR_NO_ASSOCIATION},
        {"a command naming a program that is gone", L"\"C:\\Program Files\\Vontara\\gone.exe\" \"%1\"", true,
         ERROR_FILE_NOT_FOUND},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RegistrySandbox sandbox;
        if (c.schemeKey) testing_support::writeString(HKEY_CLASSES_ROOT, L"lumbrel", L"URL Protocol", L"");
        if (c.command)
            testing_support::writeString(HKEY_CLASSES_ROOT, L"lumbrel\\shell\\open\\command", L"", c.command);
        const HandOffResult result = handOffLink(L"http://h/pack.zip");
        EXPECT_EQ(result.outcome, HandOffResult::Refused);
        EXPECT_EQ(result.error, c.error);
    }
}

TEST(LinkHandOff, StartsOnlyTheSchemesHandlerWhateverTheTextNames) {
    // Texts that, taken as paths, climb from the folders the shell searches
    // (this program's, the current one, the system's) to a program or a file.
    // Wine's shell started such a program in place of the handler, and gives
    // the handler the file's path in place of the text; so under Wine, where
    // this suite runs, they are refused and the browser keeps its download.
    // Windows' shell would hand them over whole: only Windows can show that.
    RegistrySandbox sandbox;
    UrlRecorder recorder(HKEY_CLASSES_ROOT, L"");
    // Two drives in the build (C: and Z:, this program's); from the Windows
    // kit both lie on the kit's drive, in two folders.
    testing_support::MarkerProgram onSystemDrive;
    testing_support::MarkerProgram besideTheTests(testing_support::testPath(L""));
    ASSERT_NE(onSystemDrive.folder(), besideTheTests.folder());

    std::vector<std::wstring> hostile = testing_support::linksToward(onSystemDrive);
    for (const std::wstring& link : testing_support::linksToward(besideTheTests)) hostile.push_back(link);
    for (const std::wstring& link : hostile) {
        SCOPED_TRACE(testing::Message() << std::string(link.begin(), link.end()));
        const HandOffResult result = handOffLink(link.c_str());
        EXPECT_EQ(result.outcome, HandOffResult::Refused);
        EXPECT_EQ(result.error, static_cast<unsigned long>(ERROR_FILE_EXISTS));
    }
    // The same climbs toward nothing reach the handler, each text whole as one
    // argument.
    std::vector<std::vector<std::wstring>> expected;
    for (const std::wstring& link : testing_support::linksTowardNothing()) {
        EXPECT_TRUE(handOffLink(link.c_str()).handed());
        expected.push_back({*handOffText(link.c_str())});
        ASSERT_TRUE(recorder.waitForCount(expected.size()));  // one at a time, in this order
    }
    recorder.settle(expected.size());
    EXPECT_EQ(recorder.receivedArguments(), expected);
    EXPECT_FALSE(onSystemDrive.ran());
    EXPECT_FALSE(besideTheTests.ran());
}

TEST(LinkHandOff, TheHandlerReceivesTheTextUnexpanded) {
    // A valid escape stays as it is, so "%41BC%20" holds "%41BC%": Wine's
    // ShellExecuteW put the value of a variable of that name in its place.
    RegistrySandbox sandbox;
    UrlRecorder recorder(HKEY_CLASSES_ROOT, L"");
    ASSERT_TRUE(SetEnvironmentVariableW(L"41BC", L"expanded"));
    EXPECT_TRUE(handOffLink(L"http://h/%41BC%20.zip").handed());
    recorder.settle(1);
    EXPECT_EQ(recorder.receivedArguments(),
              (std::vector<std::vector<std::wstring>>{{L"lumbrel://url:http://h/%41BC%20.zip"}}));
    SetEnvironmentVariableW(L"41BC", nullptr);
}

}  // namespace
