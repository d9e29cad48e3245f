// The .sks association, in-process, with HKCU redirected to a sandbox.
#include <gtest/gtest.h>

#include "RegistrySandbox.h"
#include "ScopedWin.h"
#include "SkinFileAssociation.h"

namespace {

using namespace testing_support;

const std::wstring kClasses = L"SOFTWARE\\Classes";
const std::wstring kProgId = kClasses + L"\\Vontara.SkinFile";

std::wstring programPath() {
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    return path;
}

std::optional<std::wstring> defaultOf(const std::wstring& key) { return readString(HKEY_CURRENT_USER, key, L""); }

class SkinFileAssociation : public ::testing::Test {
protected:
    RegistrySandbox sandbox;

    void expectRegistered() {
        const std::wstring program = programPath();
        const std::wstring command = L"\"" + program + L"\" \"%1\"";
        EXPECT_EQ(defaultOf(kClasses + L"\\.sks"), L"Vontara.SkinFile");
        EXPECT_EQ(defaultOf(kProgId), L"Vontara Skin File");
        EXPECT_EQ(defaultOf(kProgId + L"\\DefaultIcon"), program + L",0");
        EXPECT_EQ(defaultOf(kProgId + L"\\shell"), L"open");
        EXPECT_EQ(defaultOf(kProgId + L"\\shell\\open\\command"), command);
        EXPECT_EQ(defaultOf(kProgId + L"\\shell\\skininstall"), L"Install Vontara Skin");
        EXPECT_EQ(defaultOf(kProgId + L"\\shell\\skininstall\\command"), command);
        // The open verb's own key exists as a parent only, without a menu text.
        EXPECT_TRUE(keyExists(HKEY_CURRENT_USER, kProgId + L"\\shell\\open"));
        EXPECT_FALSE(readValue(HKEY_CURRENT_USER, kProgId + L"\\shell\\open", L"").has_value());
    }
};

TEST_F(SkinFileAssociation, RegisteringTwiceGivesTheSameKeys) {
    EXPECT_EQ(registerSkinFileAssociation(), 0);
    expectRegistered();
    EXPECT_EQ(registerSkinFileAssociation(), 0);
    expectRegistered();
    EXPECT_EQ(subkeyNames(HKEY_CURRENT_USER, kProgId + L"\\shell").size(), 2u);
}

TEST_F(SkinFileAssociation, RemovingLeavesNoneOfTheKeys) {
    ASSERT_EQ(registerSkinFileAssociation(), 0);
    EXPECT_EQ(removeSkinFileAssociation(), 0);
    EXPECT_FALSE(keyExists(HKEY_CURRENT_USER, kClasses + L"\\.sks"));
    EXPECT_FALSE(keyExists(HKEY_CURRENT_USER, kProgId));
    EXPECT_TRUE(keyExists(HKEY_CURRENT_USER, kClasses));
}

TEST_F(SkinFileAssociation, RemovingWithNothingRegisteredSucceeds) {
    EXPECT_EQ(removeSkinFileAssociation(), 0);
    EXPECT_FALSE(keyExists(HKEY_CURRENT_USER, kProgId));
}

TEST_F(SkinFileAssociation, RemovalKeepsKeysThatGainedSubkeys) {
    ASSERT_EQ(registerSkinFileAssociation(), 0);
    createKey(HKEY_CURRENT_USER, kProgId + L"\\shell\\print\\command");
    createKey(HKEY_CURRENT_USER, kClasses + L"\\.sks\\OpenWithProgids");

    EXPECT_EQ(removeSkinFileAssociation(), 0);
    EXPECT_FALSE(keyExists(HKEY_CURRENT_USER, kProgId + L"\\shell\\open"));
    EXPECT_FALSE(keyExists(HKEY_CURRENT_USER, kProgId + L"\\shell\\skininstall"));
    EXPECT_FALSE(keyExists(HKEY_CURRENT_USER, kProgId + L"\\DefaultIcon"));
    EXPECT_TRUE(keyExists(HKEY_CURRENT_USER, kProgId + L"\\shell\\print\\command"));
    EXPECT_TRUE(keyExists(HKEY_CURRENT_USER, kProgId + L"\\shell"));
    EXPECT_TRUE(keyExists(HKEY_CURRENT_USER, kProgId));
    EXPECT_TRUE(keyExists(HKEY_CURRENT_USER, kClasses + L"\\.sks"));
}

TEST_F(SkinFileAssociation, FirstKeyThatCannotBeCreatedEndsRegistration) {
    // A volatile ProgID key refuses its (non-volatile) DefaultIcon child.
    createKey(HKEY_CURRENT_USER, kClasses);
    vontara::ScopedRegKey progId;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, kProgId.c_str(), 0, nullptr, REG_OPTION_VOLATILE,
                              KEY_ALL_ACCESS, nullptr, progId.receive(), nullptr),
              ERROR_SUCCESS);

    EXPECT_EQ(registerSkinFileAssociation(), ERROR_CHILD_MUST_BE_VOLATILE);
    EXPECT_EQ(defaultOf(kClasses + L"\\.sks"), L"Vontara.SkinFile");  // written before it stay
    EXPECT_EQ(defaultOf(kProgId), L"Vontara Skin File");
    EXPECT_FALSE(keyExists(HKEY_CURRENT_USER, kProgId + L"\\DefaultIcon"));
    EXPECT_FALSE(keyExists(HKEY_CURRENT_USER, kProgId + L"\\shell"));
}

TEST_F(SkinFileAssociation, HelpersReportTheOpenOrCreateResult) {
    EXPECT_EQ(deleteUserKey(L"SOFTWARE\\Classes\\NoSuchKey"), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(setKeyDefaultValue(L"SOFTWARE\\Classes\\Probe", L"text"), 0);
    EXPECT_EQ(defaultOf(kClasses + L"\\Probe"), L"text");
    EXPECT_EQ(deleteUserKey(L"SOFTWARE\\Classes\\Probe"), 0);
    EXPECT_FALSE(keyExists(HKEY_CURRENT_USER, kClasses + L"\\Probe"));
}

}  // namespace
