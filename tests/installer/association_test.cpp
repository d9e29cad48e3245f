// The .sks association, in-process, with HKCU redirected to a sandbox.
#include <gtest/gtest.h>

#include "ModulePath.h"
#include "RegistrySandbox.h"
#include "ScopedWin.h"
#include "SkinFileAssociation.h"
#include "association_keys.h"

namespace {

using namespace testing_support;
using namespace association_keys;

std::wstring programPath() {
    std::wstring path;
    EXPECT_EQ(vontara::getModulePath(nullptr, path), static_cast<DWORD>(ERROR_SUCCESS));
    return path;
}

class SkinFileAssociation : public ::testing::Test {
protected:
    RegistrySandbox sandbox;

    void expectRegistered() { expectRegisteredFor(programPath()); }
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
    createVolatileKey(HKEY_CURRENT_USER, kProgId);

    EXPECT_EQ(registerSkinFileAssociation(), kChildMustBeVolatile);
    EXPECT_EQ(defaultOf(kClasses + L"\\.sks"), L"Vontara.SkinFile");  // written before it stay
    EXPECT_EQ(defaultOf(kProgId), L"Vontara Skin File");
    EXPECT_FALSE(keyExists(HKEY_CURRENT_USER, kProgId + L"\\DefaultIcon"));
    EXPECT_FALSE(keyExists(HKEY_CURRENT_USER, kProgId + L"\\shell"));
}

// For the length of a scope, HKCU stands for another key of the sandbox.
class CurrentUserStandIn {
public:
    explicit CurrentUserStandIn(HKEY key) {
        // The sandbox's own stand-in, to be put back.
        EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, L"", 0, KEY_READ, sandboxRoot_.receive()), ERROR_SUCCESS);
        EXPECT_EQ(RegOverridePredefKey(HKEY_CURRENT_USER, key), ERROR_SUCCESS);
    }
    CurrentUserStandIn(const CurrentUserStandIn&) = delete;
    CurrentUserStandIn& operator=(const CurrentUserStandIn&) = delete;
    ~CurrentUserStandIn() { RegOverridePredefKey(HKEY_CURRENT_USER, sandboxRoot_.get()); }

private:
    vontara::ScopedRegKey sandboxRoot_;
};

TEST_F(SkinFileAssociation, AValueThatCannotBeSetIsReported) {
    // A registry link key holds no value but its link: the key opens (an empty
    // subkey names the key itself, not what it links to), the write is refused.
    vontara::ScopedRegKey link;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, L"Link", 0, nullptr, REG_OPTION_VOLATILE | REG_OPTION_CREATE_LINK,
                              KEY_READ | DELETE, nullptr, link.receive(), nullptr),
              ERROR_SUCCESS);
    {
        const CurrentUserStandIn standIn(link.get());
        EXPECT_EQ(setKeyDefaultValue(L"", L"text"), ERROR_ACCESS_DENIED);
    }
    EXPECT_EQ(RegDeleteKeyW(link.get(), L""), ERROR_SUCCESS);  // a link is removed through its own handle
}

TEST_F(SkinFileAssociation, HelpersReportTheOpenOrCreateResult) {
    EXPECT_EQ(deleteUserKey(L"SOFTWARE\\Classes\\NoSuchKey"), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(setKeyDefaultValue(L"SOFTWARE\\Classes\\Probe", L"text"), 0);
    EXPECT_EQ(defaultOf(kClasses + L"\\Probe"), L"text");
    EXPECT_EQ(deleteUserKey(L"SOFTWARE\\Classes\\Probe"), 0);
    EXPECT_FALSE(keyExists(HKEY_CURRENT_USER, kClasses + L"\\Probe"));
}

}  // namespace
