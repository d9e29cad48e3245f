#include "common/RegistryTree.h"

#include "common/ScopedWin.h"

namespace vontara {

namespace {

// Reading a key whole enumerates its values and subkeys, nothing more.
constexpr REGSAM kReadAccess = KEY_QUERY_VALUE | KEY_ENUMERATE_SUB_KEYS;

// `view` is the KEY_WOW64_* flag (or 0) that every key is opened with.
bool copyKey(HKEY key, REGSAM view, KeySnapshot& copy) {
    DWORD subkeyCount = 0, longestSubkey = 0, valueCount = 0, longestName = 0, largestData = 0;
    if (RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &subkeyCount, &longestSubkey, nullptr, &valueCount,
                         &longestName, &largestData, nullptr, nullptr) != ERROR_SUCCESS) {
        return false;
    }
    for (DWORD index = 0; index < valueCount; ++index) {
        KeySnapshot::Value value;
        std::vector<wchar_t> name(longestName + 1);
        DWORD nameLength = longestName + 1;
        value.data.resize(largestData);
        DWORD size = largestData;
        if (RegEnumValueW(key, index, name.data(), &nameLength, nullptr, &value.type, value.data.data(), &size) !=
            ERROR_SUCCESS) {
            return false;
        }
        value.name.assign(name.data(), nameLength);
        value.data.resize(size);
        copy.values.push_back(std::move(value));
    }
    for (DWORD index = 0; index < subkeyCount; ++index) {
        std::vector<wchar_t> name(longestSubkey + 1);
        DWORD nameLength = longestSubkey + 1;
        if (RegEnumKeyExW(key, index, name.data(), &nameLength, nullptr, nullptr, nullptr, nullptr) !=
            ERROR_SUCCESS) {
            return false;
        }
        std::pair<std::wstring, KeySnapshot> subkey{std::wstring(name.data(), nameLength), KeySnapshot{}};
        ScopedRegKey child;
        if (RegOpenKeyExW(key, subkey.first.c_str(), 0, kReadAccess | view, child.receive()) != ERROR_SUCCESS ||
            !copyKey(child.get(), view, subkey.second)) {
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
    ScopedRegKey key;
    const wchar_t* const subkey = path != nullptr && *path != L'\0' ? path : nullptr;
    if (RegOpenKeyExW(root, subkey, 0, kReadAccess | view, key.receive()) != ERROR_SUCCESS) return std::nullopt;
    KeySnapshot copy;
    if (!copyKey(key.get(), view, copy)) return std::nullopt;
    return copy;
}

void writeKeySnapshot(HKEY root, const wchar_t* path, REGSAM view, const KeySnapshot& snapshot) {
    ScopedRegKey key;
    if (RegCreateKeyExW(root, path, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_SET_VALUE | KEY_CREATE_SUB_KEY | view,
                        nullptr, key.receive(), nullptr) != ERROR_SUCCESS) {
        return;
    }
    for (const KeySnapshot::Value& value : snapshot.values) {
        RegSetValueExW(key.get(), value.name.c_str(), 0, value.type, value.data.data(),
                       static_cast<DWORD>(value.data.size()));
    }
    for (const auto& subkey : snapshot.subkeys) writeKeySnapshot(key.get(), subkey.first.c_str(), view, subkey.second);
}

// RegDeleteKeyExW opens the key it deletes itself.
void deleteKeyTree(HKEY root, const std::wstring& path, REGSAM view) {
    {
        ScopedRegKey key;
        if (RegOpenKeyExW(root, path.c_str(), 0, KEY_ENUMERATE_SUB_KEYS | view, key.receive()) != ERROR_SUCCESS) {
            return;
        }
        std::vector<std::wstring> subkeys;
        for (DWORD index = 0;; ++index) {
            wchar_t name[256];
            DWORD length = 256;
            if (RegEnumKeyExW(key.get(), index, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) {
                break;
            }
            subkeys.emplace_back(name, length);
        }
        for (const std::wstring& subkey : subkeys) deleteKeyTree(key.get(), subkey, view);
    }
    RegDeleteKeyExW(root, path.c_str(), view, 0);
}

}  // namespace vontara
