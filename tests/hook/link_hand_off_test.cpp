// The hand-off in-process: the bound of this process's shell and whether the
// shell took the link, with the real url_recorder.exe as the client's handler
// in a registry sandbox, or no working handler at all.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "hook/LinkEscaping.h"
#include "hook/LinkHandOff.h"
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

    EXPECT_FALSE(handOffLink((longest + L'a').c_str()));
    EXPECT_FALSE(handOffLink((longest.substr(2) + L'"').c_str()));
    EXPECT_TRUE(handOffLink(longest.c_str()));
    // One at a time, so that the records come in this order.
    ASSERT_TRUE(recorder.waitForCount(1));
    EXPECT_TRUE(handOffLink(nullptr));  // the prefix alone
    // The longest text arrives whole: the shell of this bitness takes it.
    EXPECT_EQ(recorder.settle(2), (std::vector<std::wstring>{prefix + longest, prefix}));
}

TEST(LinkHandOff, ReportsTheShellsRefusalWithoutAWorkingHandler) {
    // What is left of a client that was uninstalled: its settings, and at most
    // a broken registration of its scheme. ShellExecuteW then returns
    // SE_ERR_NOASSOC or SE_ERR_FNF, on Windows as under Wine.
    const struct {
        const char* name;
        const wchar_t* command;  // nullptr: no command key
        bool schemeKey;
    } cases[] = {
        {"no scheme key", nullptr, false},
        {"the scheme key without a command", nullptr, true},
        {"a command naming a program that is gone", L"\"C:\\Program Files\\Vontara\\gone.exe\" \"%1\"", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RegistrySandbox sandbox;
        if (c.schemeKey) testing_support::writeString(HKEY_CLASSES_ROOT, L"lumbrel", L"URL Protocol", L"");
        if (c.command) testing_support::writeString(HKEY_CLASSES_ROOT, L"lumbrel\\shell\\open\\command", L"", c.command);
        EXPECT_FALSE(handOffLink(L"http://h/pack.zip"));
    }
}

}  // namespace
