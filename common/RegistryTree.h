// A registry key with everything below it: read whole, written back and
// deleted in one registry view. The one walker of key trees that the hook's
// registration and the tests share.
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vontara {

// A registry key with everything below it, as read at one moment.
struct KeySnapshot {
    struct Value {
        std::wstring name;
        DWORD type = REG_NONE;
        std::vector<BYTE> data;
    };
    std::vector<Value> values;
    std::vector<std::pair<std::wstring, KeySnapshot>> subkeys;
};

bool operator==(const KeySnapshot::Value& a, const KeySnapshot::Value& b);
bool operator==(const KeySnapshot& a, const KeySnapshot& b);

// root\path (root itself for a null or empty path) as seen with `view` (a
// KEY_WOW64_* flag, or 0) that every key is opened with; nothing when the key
// is missing or cannot be read whole.
std::optional<KeySnapshot> readKeySnapshot(HKEY root, const wchar_t* path, REGSAM view);

// Writes the snapshot into root\path in `view`, creating what is missing.
// Failures are ignored: what can be written is.
void writeKeySnapshot(HKEY root, const wchar_t* path, REGSAM view, const KeySnapshot& snapshot);

// Deletes root\path with its subtree in `view`; failures are ignored.
// RegDeleteTreeW takes no view flag, so every level is opened and deleted
// with it.
void deleteKeyTree(HKEY root, const std::wstring& path, REGSAM view);

}  // namespace vontara
