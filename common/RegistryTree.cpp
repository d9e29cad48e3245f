#include "common/RegistryTree.h"

#include "common/RegistryKey.h"

namespace vontara {

namespace {

// Reading a key whole enumerates its values and subkeys, nothing more.
constexpr REGSAM kReadAccess = KEY_QUERY_VALUE | KEY_ENUMERATE_SUB_KEYS;

// `view` is the KEY_WOW64_* flag (or 0) that every key is opened with.
bool copyKey(const RegistryKey& key, REGSAM view, KeySnapshot& copy) {
    RegistryKey::Contents contents;
    if (key.contents(contents) != ERROR_SUCCESS) return false;
    for (DWORD index = 0; index < contents.values; ++index) {
        KeySnapshot::Value value;
        if (key.value(index, value.name, contents.longestValueName + 1, &value.type, &value.data,
                      contents.largestValueData) != ERROR_SUCCESS) {
            return false;
        }
        copy.values.push_back(std::move(value));
    }
    for (DWORD index = 0; index < contents.subkeys; ++index) {
        std::pair<std::wstring, KeySnapshot> subkey;
        RegistryKey child;
        if (key.subKeyName(index, subkey.first) != ERROR_SUCCESS ||
            child.open(key.get(), subkey.first.c_str(), kReadAccess | view) != ERROR_SUCCESS ||
            !copyKey(child, view, subkey.second)) {
            return false;
        }
        copy.subkeys.push_back(std::move(subkey));
    }
    return true;
}

}  // namespace

bool operator==(const KeySnapshot::Value& a, const KeySnapshot::Value& b) {
    return a.name == b.name && a.type == b.type && a.data == b.data;
}

bool operator==(const KeySnapshot& a, const KeySnapshot& b) { return a.values == b.values && a.subkeys == b.subkeys; }

std::optional<KeySnapshot> readKeySnapshot(HKEY root, const wchar_t* path, REGSAM view) {
    RegistryKey key;
    const wchar_t* const subkey = path != nullptr && *path != L'\0' ? path : nullptr;
    if (key.open(root, subkey, kReadAccess | view) != ERROR_SUCCESS) return std::nullopt;
    KeySnapshot copy;
    if (!copyKey(key, view, copy)) return std::nullopt;
    return copy;
}

void writeKeySnapshot(HKEY root, const wchar_t* path, REGSAM view, const KeySnapshot& snapshot) {
    RegistryKey key;
    if (key.create(root, path, KEY_SET_VALUE | KEY_CREATE_SUB_KEY | view) != ERROR_SUCCESS) return;
    for (const KeySnapshot::Value& value : snapshot.values) {
        key.setValue(value.name.c_str(), value.type, value.data.data(), static_cast<DWORD>(value.data.size()));
    }
    for (const auto& subkey : snapshot.subkeys) writeKeySnapshot(key.get(), subkey.first.c_str(), view, subkey.second);
}

// RegDeleteTreeW opens the levels below without the view flag; each level is
// opened and deleted with it here.
void deleteKeyTree(HKEY root, const std::wstring& path, REGSAM view) {
    RegistryKey key;
    if (key.open(root, path.c_str(), KEY_ENUMERATE_SUB_KEYS | DELETE | view) != ERROR_SUCCESS) return;
    std::vector<std::wstring> subkeys;
    std::wstring name;
    for (DWORD index = 0; key.subKeyName(index, name) == ERROR_SUCCESS; ++index) subkeys.push_back(name);
    for (const std::wstring& subkey : subkeys) deleteKeyTree(key.get(), subkey, view);
    key.deleteSubKey(L"");
}

}  // namespace vontara
