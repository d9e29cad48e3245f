// The real skin.exe, started as the shell or a user would start it: exit
// codes of each run mode, the association it writes, the usage message.
#include <gtest/gtest.h>

#include "tests/support/ProcessRunner.h"
#include "tests/support/RegistrySandbox.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/WindowDriver.h"
#include "tests/installer/association_keys.h"

namespace {

using namespace testing_support;
using namespace association_keys;

void removeAssociationKeys() {
    deleteTree(HKEY_CURRENT_USER, kClasses + L"\\.sks");
    deleteTree(HKEY_CURRENT_USER, kProgId);
}

class SkinProcess : public ::testing::Test {
protected:
    void SetUp() override { removeAssociationKeys(); }
    void TearDown() override { removeAssociationKeys(); }

    static DWORD run(const std::wstring& program, const std::wstring& tail) {
        return runProcess(quoted(program) + (tail.empty() ? L"" : L" " + tail));
    }

    static void copyProgramTo(const std::wstring& target) {
        ASSERT_TRUE(CopyFileW(binPath(L"skin.exe").c_str(), target.c_str(), FALSE)) << GetLastError();
    }
};

TEST_F(SkinProcess, InstallWritesTheSevenKeysAndUninstallRemovesThem) {
    const std::wstring program = binPath(L"skin.exe");
    ASSERT_EQ(run(program, L"/install"), 0u);

    expectRegisteredFor(program);

    ASSERT_EQ(run(program, L"/uninstall"), 0u);
    EXPECT_FALSE(keyExists(HKEY_CURRENT_USER, kClasses + L"\\.sks"));
    EXPECT_FALSE(keyExists(HKEY_CURRENT_USER, kProgId));
}

TEST_F(SkinProcess, SilentAndMixedCaseSwitchesBehaveAlike) {
    const std::wstring program = binPath(L"skin.exe");
    for (const wchar_t* install : {L"/installsilent", L"/INSTALL", L"/InstallSilent"}) {
        SCOPED_TRACE(::testing::PrintToString(std::wstring(install)));
        removeAssociationKeys();
        EXPECT_EQ(run(program, install), 0u);
        EXPECT_TRUE(keyExists(HKEY_CURRENT_USER, kProgId + L"\\shell\\skininstall\\command"));
    }
    for (const wchar_t* uninstall : {L"/uninstallsilent", L"/UNINSTALL"}) {
        SCOPED_TRACE(::testing::PrintToString(std::wstring(uninstall)));
        EXPECT_EQ(run(program, uninstall), 0u);
        EXPECT_FALSE(keyExists(HKEY_CURRENT_USER, kProgId));
        EXPECT_EQ(run(program, uninstall), 0u);  // nothing left to remove
    }
}

// The exit code against what the keys hold before the run: a failed install
// keeps what it wrote before the failure; an uninstall of what is partly
// there, or beside another program's key, is no failure. (A removal that
// fails cannot be made here: Wine refuses to delete a key only while it has
// subkeys or after it was deleted under the caller's own handle, so that
// code is tested in-process, in association_test.)
TEST_F(SkinProcess, ExitCodesAgainstWhatTheKeysHold) {
    const struct {
        const char* what;
        void (*prepare)();
        const wchar_t* tail;
        DWORD exitCode;
        std::optional<std::wstring> extensionDefault;
        bool progIdStays;
    } cases[] = {
        {"install below a ProgID key that refuses subkeys",
         [] {
             createKey(HKEY_CURRENT_USER, kClasses);
             createVolatileKey(HKEY_CURRENT_USER, kProgId);  // refuses its non-volatile DefaultIcon
         },
         L"/install", static_cast<DWORD>(kChildMustBeVolatile), L"Vontara.SkinFile", true},
        {"uninstall with nothing registered", [] {}, L"/uninstall", 0, std::nullopt, false},
        {"uninstall of a part",
         [] {
             createKey(HKEY_CURRENT_USER, kExtension);
             createKey(HKEY_CURRENT_USER, kProgId + L"\\shell\\open");
         },
         L"/uninstall", 0, std::nullopt, false},
        {"uninstall beside another program's verb",
         [] {
             ASSERT_EQ(run(binPath(L"skin.exe"), L"/install"), 0u);
             createKey(HKEY_CURRENT_USER, kProgId + L"\\shell\\print\\command");
         },
         L"/uninstall", 0, std::nullopt, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        removeAssociationKeys();
        c.prepare();
        EXPECT_EQ(run(binPath(L"skin.exe"), c.tail), c.exitCode);
        EXPECT_EQ(defaultOf(kExtension), c.extensionDefault);
        EXPECT_EQ(keyExists(HKEY_CURRENT_USER, kProgId), c.progIdStays);
    }
}

TEST_F(SkinProcess, ProgramPathWithBlanksIsQuotedInCommandsOnly) {
    ScratchFolder folder(L"with blanks");
    const std::wstring program = folder / L"skin copy.exe";
    copyProgramTo(program);
    ASSERT_EQ(run(program, L"/install"), 0u);
    EXPECT_EQ(defaultOf(kProgId + L"\\DefaultIcon"), program + L",0");
    EXPECT_EQ(defaultOf(kProgId + L"\\shell\\open\\command"), L"\"" + program + L"\" \"%1\"");
}

TEST_F(SkinProcess, ProgramPathLengthLimit) {
    // The command text is the path plus 7 characters: a path of 252 fits 259, one of 253 does not.
    ScratchFolder folder(L"deep");
    std::wstring dir = folder.path();
    while (dir.size() < 200) {
        dir += L"\\" + std::wstring(20, L'd');
        ASSERT_TRUE(CreateDirectoryW(dir.c_str(), nullptr));
    }
    const auto programOfLength = [&](size_t length) {
        return dir + L"\\" + std::wstring(length - dir.size() - 1 - 4, L'p') + L".exe";
    };

    const std::wstring longest = programOfLength(252);
    copyProgramTo(longest);
    EXPECT_EQ(run(longest, L"/install"), 0u);
    const std::optional<std::wstring> command = defaultOf(kProgId + L"\\shell\\open\\command");
    ASSERT_TRUE(command.has_value());
    EXPECT_EQ(*command, L"\"" + longest + L"\" \"%1\"");
    EXPECT_EQ(command->size(), 259u);

    removeAssociationKeys();
    const std::wstring overlong = programOfLength(253);
    copyProgramTo(overlong);
    EXPECT_EQ(run(overlong, L"/install"), static_cast<DWORD>(ERROR_FILENAME_EXCED_RANGE));
    EXPECT_FALSE(keyExists(HKEY_CURRENT_USER, kClasses + L"\\.sks"));
    EXPECT_FALSE(keyExists(HKEY_CURRENT_USER, kProgId));
}

TEST_F(SkinProcess, NoArgumentsShowsTheUsageMessage) {
    for (const wchar_t* tail : {L"", L"   "}) {
        SCOPED_TRACE(::testing::PrintToString(std::wstring(tail)));
        ChildProcess skin(quoted(binPath(L"skin.exe")) + tail);
        ASSERT_TRUE(skin.valid());
        HWND box = waitForWindow(skin.id(), L"#32770", L"Vontara Skin Installer");
        ASSERT_NE(box, nullptr) << "no usage message";

        HWND text = GetDlgItem(box, 0xFFFF);  // the message box's static text
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(windowText(text),
                  L"Vontara Skin Installer 1.0.12.7\n\n"
                  L"Double-click on a Vontara Skin File to use the Vontara Skin Installer.");
        HWND ok = GetDlgItem(box, IDOK);
        ASSERT_NE(ok, nullptr);
        EXPECT_EQ(windowText(ok), L"OK");
        EXPECT_EQ(GetDlgItem(box, IDCANCEL), nullptr) << "a single OK button";

        pressButton(ok);
        ASSERT_TRUE(skin.wait(15000));
        EXPECT_EQ(skin.exitCode(), 0u);
    }
    EXPECT_FALSE(keyExists(HKEY_CURRENT_USER, kProgId));
}

TEST_F(SkinProcess, PackagePathModeExitsWithZero) {
    ScratchFolder folder(L"package");
    for (const std::wstring& tail :
         {quoted(folder / L"missing package.sks") + L" /x", std::wstring(L"\"\""), std::wstring(L"/install x")}) {
        SCOPED_TRACE(::testing::PrintToString(tail));
        ChildProcess skin(quoted(binPath(L"skin.exe")) + L" " + tail);
        ASSERT_TRUE(skin.valid());
        // None of these is a package: the dialog opens on the failed inspection, and closing it ends with 0.
        HWND dialog = waitForWindow(skin.id(), L"#32770", L"Vontara Skin Installer");
        ASSERT_NE(dialog, nullptr);
        PostMessageW(dialog, WM_CLOSE, 0, 0);
        ASSERT_TRUE(skin.wait(15000));
        EXPECT_EQ(skin.exitCode(), 0u);
    }
    EXPECT_FALSE(keyExists(HKEY_CURRENT_USER, kProgId));
}

TEST(SkinProgram, CarriesItsApplicationManifest) {
    vontara::ScopedLibrary program(LoadLibraryExW(binPath(L"skin.exe").c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE));
    ASSERT_TRUE(program);
    HRSRC resource = FindResourceW(program.get(), MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));
    ASSERT_NE(resource, nullptr) << "no RT_MANIFEST 1";
    const char* data = static_cast<const char*>(LockResource(LoadResource(program.get(), resource)));
    const std::string manifest(data, SizeofResource(program.get(), resource));
    EXPECT_NE(manifest.find("level=\"asInvoker\""), std::string::npos);
    EXPECT_NE(manifest.find("uiAccess=\"false\""), std::string::npos);
    EXPECT_NE(manifest.find("name=\"Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\""), std::string::npos);
}

}  // namespace
