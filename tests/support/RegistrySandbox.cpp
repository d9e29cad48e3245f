#include "tests/support/RegistrySandbox.h"

#include <gtest/gtest.h>

#include "common/RegistryTree.h"
#include "common/ScopedWin.h"

namespace testing_support {

namespace {

// Full access: each key stands in for a predefined root, which code under
// test may use for anything.
HKEY createRealKey(const std::wstring& path, DWORD options) {
    HKEY key = nullptr;
    const LONG result =
        RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, options, KEY_ALL_ACCESS, nullptr, &key, nullptr);
    if (result != ERROR_SUCCESS) {
        ADD_FAILURE() << "cannot create sandbox key " << std::string(path.begin(), path.end()) << ": " << result;
    }
    return key;
}

}  // namespace

RegistrySandbox::RegistrySandbox() : RegistrySandbox(Options{}) {}

RegistrySandbox::RegistrySandbox(Options options) {
    static LONG counter = 0;
    base_ = L"Software\\VontaraTests\\" + std::to_wstring(GetCurrentProcessId()) + L"-" +
            std::to_wstring(InterlockedIncrement(&counter));
    // Every key is created before HKCU is redirected: afterwards the real
    // HKCU is out of reach of this process.
    currentUser_ = createRealKey(base_ + L"\\HKCU", 0);
    localMachine_ = createRealKey(base_ + L"\\HKLM", options.volatileLocalMachine ? REG_OPTION_VOLATILE : 0);
    classesRoot_ = createRealKey(base_ + L"\\HKCR", 0);
    RegOverridePredefKey(HKEY_LOCAL_MACHINE, localMachine_);
    RegOverridePredefKey(HKEY_CLASSES_ROOT, classesRoot_);
    RegOverridePredefKey(HKEY_CURRENT_USER, currentUser_);
}

RegistrySandbox::~RegistrySandbox() {
    RegOverridePredefKey(HKEY_CURRENT_USER, nullptr);
    RegOverridePredefKey(HKEY_LOCAL_MACHINE, nullptr);
    RegOverridePredefKey(HKEY_CLASSES_ROOT, nullptr);
    for (HKEY key : {currentUser_, localMachine_, classesRoot_}) {
        if (key != nullptr) RegCloseKey(key);
    }
    deleteTree(HKEY_CURRENT_USER, base_);
}

std::wstring RegistrySandbox::realPathOf(HKEY predefined) const {
    if (predefined == HKEY_CURRENT_USER) return base_ + L"\\HKCU";
    if (predefined == HKEY_LOCAL_MACHINE) return base_ + L"\\HKLM";
    return base_ + L"\\HKCR";
}

HKEY RegistrySandbox::keyOf(HKEY predefined) const {
    if (predefined == HKEY_CURRENT_USER) return currentUser_;
    if (predefined == HKEY_LOCAL_MACHINE) return localMachine_;
    return classesRoot_;
}

RootStandIn::RootStandIn(const RegistrySandbox& sandbox, HKEY predefined, HKEY key)
    : sandbox_(sandbox), predefined_(predefined) {
    EXPECT_EQ(RegOverridePredefKey(predefined, key), ERROR_SUCCESS);
}

RootStandIn::~RootStandIn() {
    EXPECT_EQ(RegOverridePredefKey(predefined_, sandbox_.keyOf(predefined_)), ERROR_SUCCESS);
}

vontara::ScopedRegKey openDeletedKey() {
    const wchar_t path[] = L"Software\\VontaraDeletedKey";
    vontara::ScopedRegKey key;
    EXPECT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, path, 0, nullptr, REG_OPTION_VOLATILE, KEY_ALL_ACCESS, nullptr,
                              key.receive(), nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteKeyW(HKEY_CURRENT_USER, path), ERROR_SUCCESS);
    return key;
}

bool keyExists(HKEY root, const std::wstring& path) {
    vontara::ScopedRegKey key;
    return RegOpenKeyExW(root, path.c_str(), 0, KEY_READ, key.receive()) == ERROR_SUCCESS;
}

std::optional<RegValue> readValue(HKEY root, const std::wstring& path, const wchar_t* name) {
    vontara::ScopedRegKey key;
    if (RegOpenKeyExW(root, path.c_str(), 0, KEY_READ, key.receive()) != ERROR_SUCCESS) return std::nullopt;
    RegValue value;
    DWORD size = 0;
    if (RegQueryValueExW(key.get(), name, nullptr, &value.type, nullptr, &size) != ERROR_SUCCESS) {
        return std::nullopt;
    }
    value.data.resize(size);
    if (RegQueryValueExW(key.get(), name, nullptr, &value.type, value.data.data(), &size) != ERROR_SUCCESS) {
        return std::nullopt;
    }
    value.data.resize(size);
    return value;
}

std::optional<std::wstring> readString(HKEY root, const std::wstring& path, const wchar_t* name) {
    const std::optional<RegValue> value = readValue(root, path, name);
    if (!value || value->type != REG_SZ || value->data.size() < sizeof(wchar_t) ||
        value->data.size() % sizeof(wchar_t) != 0) {
        return std::nullopt;
    }
    std::wstring text(value->data.size() / sizeof(wchar_t), L'\0');
    memcpy(text.data(), value->data.data(), value->data.size());
    if (text.back() != L'\0') return std::nullopt;  // stored without its terminator
    text.pop_back();
    return text;
}

std::optional<DWORD> readDword(HKEY root, const std::wstring& path, const wchar_t* name) {
    const std::optional<RegValue> value = readValue(root, path, name);
    if (!value || value->type != REG_DWORD || value->data.size() != sizeof(DWORD)) return std::nullopt;
    DWORD number = 0;
    memcpy(&number, value->data.data(), sizeof number);
    return number;
}

std::vector<std::wstring> subkeyNames(HKEY root, const std::wstring& path) {
    std::vector<std::wstring> names;
    const std::optional<vontara::KeySnapshot> key = vontara::readKeySnapshot(root, path.c_str(), 0);
    if (key) {
        for (const auto& subkey : key->subkeys) names.push_back(subkey.first);
    }
    return names;
}

std::vector<std::wstring> valueNames(HKEY root, const std::wstring& path) {
    std::vector<std::wstring> names;
    const std::optional<vontara::KeySnapshot> key = vontara::readKeySnapshot(root, path.c_str(), 0);
    if (key) {
        for (const vontara::KeySnapshot::Value& value : key->values) names.push_back(value.name);
    }
    return names;
}

void createKey(HKEY root, const std::wstring& path) {
    vontara::ScopedRegKey key;
    const LONG result = RegCreateKeyExW(root, path.c_str(), 0, nullptr, 0, KEY_READ, nullptr, key.receive(), nullptr);
    ASSERT_EQ(result, ERROR_SUCCESS);
}

void createVolatileKey(HKEY root, const std::wstring& path) {
    vontara::ScopedRegKey key;
    const LONG result =
        RegCreateKeyExW(root, path.c_str(), 0, nullptr, REG_OPTION_VOLATILE, KEY_READ, nullptr, key.receive(), nullptr);
    ASSERT_EQ(result, ERROR_SUCCESS);
}

void writeValue(HKEY root, const std::wstring& path, const wchar_t* name, DWORD type, const void* data, DWORD size) {
    vontara::ScopedRegKey key;
    ASSERT_EQ(RegCreateKeyExW(root, path.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, key.receive(), nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExW(key.get(), name, 0, type, static_cast<const BYTE*>(data), size), ERROR_SUCCESS);
}

void writeString(HKEY root, const std::wstring& path, const wchar_t* name, const std::wstring& text) {
    writeValue(root, path, name, REG_SZ, text.c_str(), static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
}

void writeDword(HKEY root, const std::wstring& path, const wchar_t* name, DWORD value) {
    writeValue(root, path, name, REG_DWORD, &value, sizeof value);
}

void deleteTree(HKEY root, const std::wstring& path) { vontara::deleteKeyTree(root, path, 0); }

}  // namespace testing_support
