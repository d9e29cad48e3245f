// The .sks association keys as the tests expect them under HKEY_CURRENT_USER.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "tests/support/RegistrySandbox.h"

namespace association_keys {

inline const std::wstring kClasses = L"SOFTWARE\\Classes";
inline const std::wstring kExtension = kClasses + L"\\.sks";
inline const std::wstring kProgId = kClasses + L"\\Vontara.SkinFile";
inline const std::wstring kOpenWith = kExtension + L"\\OpenWithProgids";

inline std::optional<std::wstring> defaultOf(const std::wstring& key) {
    return testing_support::readString(HKEY_CURRENT_USER, key, L"");
}

// The seven default values, each read back as exactly its text with its terminator.
inline void expectRegisteredFor(const std::wstring& program) {
    using testing_support::keyExists;
    const std::wstring command = L"\"" + program + L"\" \"%1\"";
    EXPECT_EQ(defaultOf(kExtension), L"Vontara.SkinFile");
    EXPECT_EQ(defaultOf(kProgId), L"Vontara Skin File");
    EXPECT_EQ(defaultOf(kProgId + L"\\DefaultIcon"), program + L",0");
    EXPECT_EQ(defaultOf(kProgId + L"\\shell"), L"open");
    EXPECT_EQ(defaultOf(kProgId + L"\\shell\\open\\command"), command);
    EXPECT_EQ(defaultOf(kProgId + L"\\shell\\skininstall"), L"Install Vontara Skin");
    EXPECT_EQ(defaultOf(kProgId + L"\\shell\\skininstall\\command"), command);
    // The open verb's own key exists as a parent only, without a menu text.
    EXPECT_TRUE(keyExists(HKEY_CURRENT_USER, kProgId + L"\\shell\\open"));
    EXPECT_FALSE(testing_support::readValue(HKEY_CURRENT_USER, kProgId + L"\\shell\\open", L"").has_value());
    // Offered in "Open with": a value named by the ProgID, REG_NONE without data.
    const std::optional<testing_support::RegValue> openWith =
        testing_support::readValue(HKEY_CURRENT_USER, kOpenWith, L"Vontara.SkinFile");
    ASSERT_TRUE(openWith.has_value());
    EXPECT_EQ(openWith->type, static_cast<DWORD>(REG_NONE));
    EXPECT_TRUE(openWith->data.empty());
}

}  // namespace association_keys
