// A registry subtree as sorted lines of text, so that tests compare whole
// trees key by key and value by value, types included:
//   Key\Sub                 a key
//   Key\Sub @Name = s:text  a REG_SZ value ("@ =" for the default value)
//   Key\Sub @Name = d:34    a REG_DWORD value
#pragma once

#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ScopedWin.h"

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

// `view` is the KEY_WOW64_* flag (or 0) that every key is opened with.
inline void collectTree(HKEY key, const std::wstring& prefix, std::vector<std::wstring>& lines, REGSAM view = 0) {
    for (DWORD index = 0;; ++index) {
        wchar_t name[16384];
        DWORD length = 16384;
        DWORD type = 0;
        DWORD size = 0;
        if (RegEnumValueW(key, index, name, &length, nullptr, &type, nullptr, &size) != ERROR_SUCCESS) break;
        std::vector<BYTE> data(size);
        length = 16384;
        if (RegEnumValueW(key, index, name, &length, nullptr, &type, data.data(), &size) != ERROR_SUCCESS) break;
        data.resize(size);
        lines.push_back(prefix + L" @" + std::wstring(name, length) + L" = " + describeValue(type, data));
    }
    std::vector<std::wstring> subkeys;
    for (DWORD index = 0;; ++index) {
        wchar_t name[256];
        DWORD length = 256;
        if (RegEnumKeyExW(key, index, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        subkeys.emplace_back(name, length);
    }
    for (const std::wstring& subkey : subkeys) {
        const std::wstring path = prefix.empty() ? subkey : prefix + L"\\" + subkey;
        lines.push_back(path);
        vontara::ScopedRegKey child;
        if (RegOpenKeyExW(key, subkey.c_str(), 0, KEY_READ | view, child.receive()) == ERROR_SUCCESS) {
            collectTree(child.get(), path, lines, view);
        }
    }
}

// Everything below root\path (not the key itself), sorted; empty when the key
// is missing. `view` picks a registry view on 64-bit Windows.
inline std::vector<std::wstring> registryTree(HKEY root, const std::wstring& path = L"", REGSAM view = 0) {
    std::vector<std::wstring> lines;
    vontara::ScopedRegKey key;
    if (RegOpenKeyExW(root, path.empty() ? nullptr : path.c_str(), 0, KEY_READ | view, key.receive()) !=
        ERROR_SUCCESS) {
        return lines;
    }
    collectTree(key.get(), L"", lines, view);
    std::sort(lines.begin(), lines.end());
    return lines;
}

}  // namespace testing_support
