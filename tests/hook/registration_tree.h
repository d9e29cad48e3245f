// A registry subtree as sorted lines of text, so that tests compare whole
// trees key by key and value by value, types included:
//   Key\Sub                 a key
//   Key\Sub @Name = s:text  a REG_SZ value ("@ =" for the default value)
//   Key\Sub @Name = d:34    a REG_DWORD value
#pragma once

#include <windows.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "common/RegistryTree.h"

namespace testing_support {

inline std::wstring describeValue(DWORD type, const std::vector<BYTE>& data) {
    if (type == REG_SZ && data.size() % sizeof(wchar_t) == 0) {
        std::wstring text(data.size() / sizeof(wchar_t), L'\0');
        std::copy(data.begin(), data.end(), reinterpret_cast<BYTE*>(text.data()));
        if (!text.empty() && text.back() == L'\0') text.pop_back();
        else text += L"<no terminator>";
        return L"s:" + text;
    }
    if (type == REG_DWORD && data.size() == sizeof(DWORD)) {
        DWORD number = 0;
        std::copy(data.begin(), data.end(), reinterpret_cast<BYTE*>(&number));
        return L"d:" + std::to_wstring(number);
    }
    return L"type " + std::to_wstring(type) + L", " + std::to_wstring(data.size()) + L" bytes";
}

inline void appendLines(const vontara::KeySnapshot& key, const std::wstring& prefix, std::vector<std::wstring>& lines) {
    for (const vontara::KeySnapshot::Value& value : key.values) {
        lines.push_back(prefix + L" @" + value.name + L" = " + describeValue(value.type, value.data));
    }
    for (const auto& [name, subkey] : key.subkeys) {
        const std::wstring path = prefix.empty() ? name : prefix + L"\\" + name;
        lines.push_back(path);
        appendLines(subkey, path, lines);
    }
}

// Everything below root\path (not the key itself), sorted; empty when the key
// is missing or cannot be read whole. `view` picks a registry view on 64-bit
// Windows.
inline std::vector<std::wstring> registryTree(HKEY root, const std::wstring& path = L"", REGSAM view = 0) {
    std::vector<std::wstring> lines;
    const std::optional<vontara::KeySnapshot> key = vontara::readKeySnapshot(root, path.c_str(), view);
    if (!key) return lines;
    appendLines(*key, L"", lines);
    std::sort(lines.begin(), lines.end());
    return lines;
}

}  // namespace testing_support
