// The hook's hand-off through the real shell: the class-based open of the
// lumbrel scheme with the recording handler (UrlRecorder) as the client's.
// Expected on Windows, with the handler registered for this user under
// HKCU\Software\Classes (the merged HKCR finds it):
// - the bound is 2083 units and a text of exactly 2083 reaches the handler
//   whole, as one argument; a text of 2084 is never handed to the shell;
// - texts that, taken as paths, climb to a program or a file start no other
//   program and reach the handler whole;
// - a handler that reads its ANSI command line (GetCommandLineA) gets the
//   same ASCII argument as one that reads the wide one.
// Under Wine the handler is registered in a registry sandbox's HKCR, which
// this process's shell reads.
#include <gtest/gtest.h>

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "common/VontaraClient.h"
#include "capture/LinkEscaping.h"
#include "capture/LinkHandOff.h"
#include "tests/support/ProcessRunner.h"
#include "tests/support/RegistrySandbox.h"
#include "tests/support/UrlRecorder.h"
#include "tests/windows/KitEnvironment.h"

namespace {

using namespace windows_checks;
using testing_support::MarkerProgram;
using testing_support::UrlRecorder;
using Arguments = std::vector<std::vector<std::wstring>>;

const std::wstring kPrefix = vontara::kLinkUrlPrefix;

class ShellHandOff : public ::testing::Test {
protected:
    void SetUp() override {
        SKIP_UNLESS_FROM_KIT();
        if (runsOnWine()) {
            sandbox_ = std::make_unique<testing_support::RegistrySandbox>();
            recorder_ = std::make_unique<UrlRecorder>(HKEY_CLASSES_ROOT, L"");
            return;
        }
        // The client's own handler would be replaced: never on a machine that has one.
        SKIP_WHERE_ALREADY_REGISTERED(testing_support::keyExists(HKEY_CURRENT_USER, L"Software\\Classes\\lumbrel") ||
                                          testing_support::keyExists(HKEY_LOCAL_MACHINE, L"Software\\Classes\\lumbrel"),
                                      "a lumbrel handler");
        recorder_ = std::make_unique<UrlRecorder>(HKEY_CURRENT_USER, L"Software\\Classes");
    }
    void TearDown() override {
        recorder_.reset();  // its registration goes before the sandbox does
        sandbox_.reset();
    }

    // A link of ASCII letters whose hand-off text has exactly `units` units.
    static std::wstring linkForText(size_t units) { return std::wstring(units - kPrefix.size(), L'a'); }

    std::unique_ptr<testing_support::RegistrySandbox> sandbox_;
    std::unique_ptr<UrlRecorder> recorder_;
};

TEST_F(ShellHandOff, TheLongestTextOf2083UnitsArrivesWhole) {
    SKIP_WHERE_WINE_CANNOT_SHOW(WineLimit::ShellBound);
    EXPECT_EQ(handOffLimit(), kMaxHandOffLength);
    const std::wstring link = linkForText(2083);
    ASSERT_TRUE(handOffLink(link.c_str()).handed());
    recorder_->settle(1);
    EXPECT_EQ(recorder_->receivedArguments(), (Arguments{{kPrefix + link}}));
}

TEST_F(ShellHandOff, NoTextLongerThanTheBoundIsHanded) {
    // 2084 on Windows; Wine's tighter bound refuses it all the more.
    for (const size_t units : {size_t{2084}, size_t{4096}}) {
        SCOPED_TRACE(units);
        EXPECT_EQ(handOffLink(linkForText(units).c_str()).outcome, HandOffResult::BeyondBound);
    }
    // A quote is escaped to three units: 2082 units of text become 2084.
    const std::wstring quoted = linkForText(2082 - 1) + L'"';
    EXPECT_EQ(handOffLink(quoted.c_str()).outcome, HandOffResult::BeyondBound);
    EXPECT_EQ(recorder_->settle(0), std::vector<std::wstring>()) << "nothing reached the handler";
}

// Texts that climb, taken as paths, from the folders the shell searches to a
// marker program on the system drive and one beside this check.
TEST_F(ShellHandOff, TraversalTextsStartNoOtherProgram) {
    const MarkerProgram onSystemDrive;
    const MarkerProgram besideTheCheck(testing_support::testPath(L""));
    std::vector<std::wstring> hostile = testing_support::linksToward(onSystemDrive);
    for (const std::wstring& link : testing_support::linksToward(besideTheCheck)) hostile.push_back(link);
    Arguments expected;
    for (const std::wstring& link : hostile) {
        SCOPED_TRACE(std::string(link.begin(), link.end()));
        const HandOffResult result = handOffLink(link.c_str());
        // Windows hands each over; Wine's hook refuses them (see the next check).
        if (result.handed()) {
            expected.push_back({*handOffText(link.c_str())});
            ASSERT_TRUE(recorder_->waitForCount(expected.size()));  // one at a time, in this order
        }
    }
    recorder_->settle(expected.size());
    EXPECT_EQ(recorder_->receivedArguments(), expected);
    EXPECT_FALSE(onSystemDrive.ran());
    EXPECT_FALSE(besideTheCheck.ran());
}

TEST_F(ShellHandOff, TraversalTextsReachTheHandlerWhole) {
    SKIP_WHERE_WINE_CANNOT_SHOW(WineLimit::ClassBasedOpen);
    const MarkerProgram marker;
    const std::vector<std::wstring> hostile = testing_support::linksToward(marker);
    Arguments expected;
    for (const std::wstring& link : hostile) {
        SCOPED_TRACE(std::string(link.begin(), link.end()));
        ASSERT_TRUE(handOffLink(link.c_str()).handed());
        expected.push_back({*handOffText(link.c_str())});
        ASSERT_TRUE(recorder_->waitForCount(expected.size()));
    }
    recorder_->settle(expected.size());
    EXPECT_EQ(recorder_->receivedArguments(), expected) << "each text itself, never a file's path";
    EXPECT_FALSE(marker.ran());
}

TEST_F(ShellHandOff, AnAnsiHandlerReceivesTheSameAsciiArgument) {
    // The longest text this shell takes, and one whose escapes stand for
    // quotes, blanks, a variable's name and text beyond the ANSI code page.
    const std::vector<std::wstring> links{
        linkForText(handOffLimit()),
        L"http://h/\"a b\"/%PATH%/\u00E9\u4E2D\U0001F600.zip?q=\"x\"\\",
    };
    Arguments expected;
    for (const std::wstring& link : links) {
        ASSERT_TRUE(handOffLink(link.c_str()).handed());
        expected.push_back({*handOffText(link.c_str())});
        ASSERT_TRUE(recorder_->waitForCount(expected.size()));
    }
    recorder_->settle(expected.size());
    EXPECT_EQ(recorder_->receivedArguments(), expected);
    EXPECT_EQ(recorder_->receivedAnsiArguments(), expected);
}

}  // namespace
