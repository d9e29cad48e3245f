// The one registry key class: each call returns the platform's code.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/RegistryKey.h"
#include "tests/support/RegistrySandbox.h"

namespace {

using testing_support::RegistrySandbox;

constexpr wchar_t kPath[] = L"Software\\VontaraKeyTest";

TEST(RegistryKey, WritesAndReadsBackEachKindOfValue) {
    RegistrySandbox sandbox;
    vontara::RegistryKey key;
    bool created = false;
    ASSERT_EQ(key.create(HKEY_CURRENT_USER, kPath, KEY_ALL_ACCESS, &created), ERROR_SUCCESS);
    EXPECT_TRUE(created);
    EXPECT_EQ(key.setString(L"text", L"a\u00E9"), ERROR_SUCCESS);
    EXPECT_EQ(key.setString(nullptr, std::wstring_view(L"cut here", 3)), ERROR_SUCCESS);
    EXPECT_EQ(key.setDword(L"number", 7), ERROR_SUCCESS);

    EXPECT_EQ(testing_support::readString(HKEY_CURRENT_USER, kPath, L"text"), L"a\u00E9");
    EXPECT_EQ(testing_support::readString(HKEY_CURRENT_USER, kPath, nullptr), L"cut");
    EXPECT_EQ(testing_support::readDword(HKEY_CURRENT_USER, kPath, L"number"), 7u);

    std::wstring text;
    EXPECT_EQ(key.queryString(L"text", text, 64), ERROR_SUCCESS);
    EXPECT_EQ(text, L"a\u00E9");
    // Too large for the bound: nothing is kept, nothing is cut.
    text = L"before";
    EXPECT_EQ(key.queryString(L"text", text, 4), ERROR_MORE_DATA);
    EXPECT_EQ(text, L"before");
    EXPECT_EQ(key.queryString(L"number", text, 64), ERROR_UNSUPPORTED_TYPE);
    EXPECT_EQ(key.queryString(L"absent", text, 64), ERROR_FILE_NOT_FOUND);

    vontara::RegistryKey again;
    EXPECT_EQ(again.create(HKEY_CURRENT_USER, kPath, KEY_READ, &created), ERROR_SUCCESS);
    EXPECT_FALSE(created);
}

TEST(RegistryKey, DeletesValuesSubkeysAndTrees) {
    RegistrySandbox sandbox;
    vontara::RegistryKey key;
    ASSERT_EQ(key.create(HKEY_CURRENT_USER, kPath, KEY_ALL_ACCESS), ERROR_SUCCESS);
    vontara::RegistryKey::Contents contents;
    ASSERT_EQ(key.contents(contents), ERROR_SUCCESS);
    EXPECT_EQ(contents.subkeys + contents.values, 0u);
    vontara::RegistryKey child;
    ASSERT_EQ(child.create(key.get(), L"a\\b", KEY_ALL_ACCESS), ERROR_SUCCESS);
    child.close();
    ASSERT_EQ(key.setDword(L"v", 1), ERROR_SUCCESS);
    ASSERT_EQ(key.contents(contents), ERROR_SUCCESS);
    EXPECT_EQ(contents.subkeys, 1u);
    EXPECT_EQ(contents.values, 1u);

    EXPECT_EQ(key.deleteValue(L"v"), ERROR_SUCCESS);
    EXPECT_EQ(key.deleteValue(L"v"), ERROR_FILE_NOT_FOUND);
    EXPECT_NE(key.deleteSubKey(L"a"), ERROR_SUCCESS);  // it still has a subkey
    EXPECT_EQ(key.deleteTree(L"a"), ERROR_SUCCESS);
    EXPECT_FALSE(testing_support::keyExists(HKEY_CURRENT_USER, std::wstring(kPath) + L"\\a"));
    EXPECT_EQ(key.deleteSubKey(L"a"), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(key.deleteSubKey(L""), ERROR_SUCCESS);
    EXPECT_FALSE(testing_support::keyExists(HKEY_CURRENT_USER, kPath));
}

TEST(RegistryKey, ReadsIntoTheCallersBufferInOneRead) {
    RegistrySandbox sandbox;
    vontara::RegistryKey key;
    ASSERT_EQ(key.create(HKEY_CURRENT_USER, kPath, KEY_ALL_ACCESS), ERROR_SUCCESS);
    ASSERT_EQ(key.setString(L"text", L"abc"), ERROR_SUCCESS);
    wchar_t buffer[8] = {};
    DWORD type = REG_NONE;
    DWORD bytes = sizeof buffer;
    EXPECT_EQ(key.queryValue(L"text", &type, buffer, bytes), ERROR_SUCCESS);
    EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
    EXPECT_EQ(bytes, 8u);
    EXPECT_EQ(std::wstring(buffer), L"abc");
    // Too small: the size stays what the caller gave.
    bytes = 6;
    EXPECT_EQ(key.queryValue(L"text", nullptr, buffer, bytes), ERROR_MORE_DATA);
    EXPECT_EQ(bytes, 6u);
}

// The enumeration that copies and walks keys: names, types and data, each
// bounded, and the counts and sizes that bound them.
TEST(RegistryKey, EnumeratesSubkeysAndValues) {
    RegistrySandbox sandbox;
    vontara::RegistryKey key;
    ASSERT_EQ(key.create(HKEY_CURRENT_USER, kPath, KEY_ALL_ACCESS), ERROR_SUCCESS);
    vontara::RegistryKey child;
    ASSERT_EQ(child.create(key.get(), L"child key", KEY_ALL_ACCESS), ERROR_SUCCESS);
    ASSERT_EQ(key.setDword(L"a longer name", 5), ERROR_SUCCESS);

    vontara::RegistryKey::Contents contents;
    ASSERT_EQ(key.contents(contents), ERROR_SUCCESS);
    EXPECT_EQ(contents.subkeys, 1u);
    EXPECT_EQ(contents.longestSubkeyName, 9u);
    EXPECT_EQ(contents.values, 1u);
    EXPECT_EQ(contents.longestValueName, 13u);
    EXPECT_EQ(contents.largestValueData, 4u);

    std::wstring name;
    EXPECT_EQ(key.subKeyName(0, name), ERROR_SUCCESS);
    EXPECT_EQ(name, L"child key");
    EXPECT_EQ(key.subKeyName(1, name), ERROR_NO_MORE_ITEMS);

    DWORD type = REG_NONE;
    std::vector<BYTE> data;
    EXPECT_EQ(key.value(0, name, 14, &type, &data, 4), ERROR_SUCCESS);
    EXPECT_EQ(name, L"a longer name");
    EXPECT_EQ(type, static_cast<DWORD>(REG_DWORD));
    EXPECT_EQ(data, (std::vector<BYTE>{5, 0, 0, 0}));
    name = L"before";
    EXPECT_EQ(key.value(0, name, 13), ERROR_MORE_DATA) << "no room for the terminator";
    EXPECT_EQ(key.value(0, name, 14, &type, &data, 3), ERROR_MORE_DATA);
    EXPECT_EQ(name, L"before");
    EXPECT_EQ(key.value(1, name, 14), ERROR_NO_MORE_ITEMS);
}

TEST(RegistryKey, OpeningAMissingKeyFailsAndHoldsNothing) {
    RegistrySandbox sandbox;
    vontara::RegistryKey key;
    EXPECT_EQ(key.open(HKEY_CURRENT_USER, kPath, KEY_READ | KEY_WOW64_32KEY), ERROR_FILE_NOT_FOUND);
    EXPECT_FALSE(key.isOpen());
}

// What the hook's registrar asks of a key: whether subkeys remain (values do
// not count) and which string type a value has.
TEST(RegistryKey, TellsSubkeysApartFromValuesAndStringTypes) {
    RegistrySandbox sandbox;
    vontara::RegistryKey key;
    ASSERT_EQ(key.create(HKEY_CURRENT_USER, kPath, KEY_ALL_ACCESS), ERROR_SUCCESS);
    bool any = true;
    ASSERT_EQ(key.setDword(L"v", 1), ERROR_SUCCESS);
    ASSERT_EQ(key.hasSubkeys(any), ERROR_SUCCESS);
    EXPECT_FALSE(any);
    vontara::RegistryKey child;
    ASSERT_EQ(child.create(key.get(), L"a", KEY_ALL_ACCESS), ERROR_SUCCESS);
    ASSERT_EQ(key.hasSubkeys(any), ERROR_SUCCESS);
    EXPECT_TRUE(any);

    ASSERT_EQ(key.setString(L"plain", L"C:\\a.dll"), ERROR_SUCCESS);
    ASSERT_EQ(key.setString(L"expand", L"%windir%", REG_EXPAND_SZ), ERROR_SUCCESS);
    const struct {
        const wchar_t* name;
        LONG result;
        DWORD type;
        const wchar_t* text;
    } cases[] = {
        {L"plain", ERROR_SUCCESS, REG_SZ, L"C:\\a.dll"},
        {L"expand", ERROR_SUCCESS, REG_EXPAND_SZ, L"%windir%"},
        {L"v", ERROR_UNSUPPORTED_TYPE, REG_NONE, L"before"},
        {L"absent", ERROR_FILE_NOT_FOUND, REG_NONE, L"before"},
    };
    for (const auto& c : cases) {
        std::wstring text = L"before";
        DWORD type = REG_NONE;
        EXPECT_EQ(key.queryString(c.name, text, 64, &type), c.result);
        EXPECT_EQ(type, c.type);
        EXPECT_EQ(text, c.text);
    }
}

}  // namespace
