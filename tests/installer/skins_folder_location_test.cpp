// Locating the client's skins folder from its Path value, or beside the
// program, with the client's registry key sandboxed.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "common/AsciiText.h"
#include "common/ModulePath.h"
#include "common/VontaraClient.h"
#include "installer/InstallerState.h"
#include "installer/SkinsFolderLocation.h"
#include "tests/support/FileContents.h"
#include "tests/support/RegistrySandbox.h"
#include "tests/support/ScratchFolder.h"

namespace {

using namespace testing_support;

std::wstring programFolder() {
    std::wstring path;
    EXPECT_EQ(vontara::getModulePath(nullptr, path), static_cast<DWORD>(ERROR_SUCCESS));
    return path.substr(0, path.rfind(L'\\'));
}

class SkinsFolderLocation : public ::testing::Test {
protected:
    RegistrySandbox sandbox;
    ScratchFolder client{L"client"};  // the client's installation folder
    std::wstring previousDirectory;

    void SetUp() override {
        previousDirectory = currentDirectory();
        resetInstallerState();
        writeString(HKEY_CURRENT_USER, vontara::kClientKey, vontara::kInstallPathValue, client.path());
    }

    void TearDown() override {
        // The scratch folder cannot go while it is the current directory.
        SetCurrentDirectoryW(previousDirectory.c_str());
        resetInstallerState();
    }

    void setPathValue(const std::wstring& value) {
        writeString(HKEY_CURRENT_USER, vontara::kClientKey, vontara::kInstallPathValue, value);
    }
};

TEST_F(SkinsFolderLocation, WithoutPathValueTheProgramFolderIsUsed) {
    deleteTree(HKEY_CURRENT_USER, vontara::kClientKey);
    locateSkinsFolder();
    EXPECT_EQ(installerState.targetFolder, programFolder() + L"\\Skins\\");

    // Empty or relative values would follow the current drive or directory.
    for (const wchar_t* value : {L"", L"Client", L"\\Client", L"C:Client", L"\\\\", L"\\\\server", L"\\\\\\share"}) {
        SCOPED_TRACE(::testing::PrintToString(std::wstring(value)));
        setPathValue(value);
        locateSkinsFolder();
        EXPECT_EQ(installerState.targetFolder, programFolder() + L"\\Skins\\");
    }
    for (const wchar_t* value : {L"C:\\Client", L"c:/Client", L"\\\\server\\share", L"C:\\Client\\"}) {
        SCOPED_TRACE(::testing::PrintToString(std::wstring(value)));
        setPathValue(value);
        locateSkinsFolder();
        EXPECT_EQ(installerState.targetFolder, value + std::wstring(L"\\Skins\\"));
    }
}

// A value cut to what fits would name another folder: none is named then,
// and the current directory stays where it was.
TEST_F(SkinsFolderLocation, PathValueTooLongToReadNamesNoFolder) {
    for (const std::size_t length : {std::size_t{260}, std::size_t{300}}) {
        SCOPED_TRACE(length);
        setPathValue(client.path() + L"\\" + std::wstring(length - client.path().size() - 1, L'p'));
        installerState.targetFolder = L"stale";
        locateSkinsFolder();
        EXPECT_EQ(installerState.targetFolder, L"");
        EXPECT_EQ(currentDirectory(), previousDirectory);
    }
}

// The skins folder becomes the current directory, so that a relative
// package path is read from there; one that does not exist yet leaves the
// current directory as it was.
TEST_F(SkinsFolderLocation, SkinsFolderBecomesTheCurrentDirectory) {
    locateSkinsFolder();
    EXPECT_EQ(installerState.targetFolder, client / L"Skins\\");
    EXPECT_EQ(currentDirectory(), previousDirectory) << "no Skins folder yet";

    ASSERT_TRUE(CreateDirectoryW((client / L"Skins").c_str(), nullptr));
    locateSkinsFolder();
    EXPECT_TRUE(vontara::equalsIgnoringAsciiCase(currentDirectory(), client / L"Skins"))
        << ::testing::PrintToString(currentDirectory());
}

}  // namespace
