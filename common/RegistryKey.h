// One open registry key, as every program file uses it: opened or created
// in one registry view, its values read, written and deleted, its subkeys and
// values counted and enumerated, its subkeys deleted, each call returning the
// platform's code (ERROR_SUCCESS or the error) so that the caller decides what
// a failure means.
#pragma once

#include <windows.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "common/ScopedWin.h"

namespace vontara {

class RegistryKey {
public:
    RegistryKey() = default;

    // parent\path with `access`, which may carry a KEY_WOW64_* flag: that
    // view is kept for every later call that names a subkey. What the key
    // held before is closed first.
    LONG open(HKEY parent, const wchar_t* path, REGSAM access);
    // Opens or creates parent\path; `created` (when given) tells which.
    LONG create(HKEY parent, const wchar_t* path, REGSAM access, bool* created = nullptr);
    void close() { key_.reset(); }

    bool isOpen() const { return key_.valid(); }
    HKEY get() const { return key_.get(); }

    LONG setValue(const wchar_t* name, DWORD type, const void* data, DWORD bytes);
    // A REG_SZ (or REG_EXPAND_SZ) value with its terminating NUL stored.
    LONG setString(const wchar_t* name, std::wstring_view text, DWORD type = REG_SZ);
    LONG setDword(const wchar_t* name, DWORD value);

    // The value's type and data in one read of at most maxBytes: a value
    // larger than that fails with ERROR_MORE_DATA and nothing is kept.
    LONG queryValue(const wchar_t* name, DWORD& type, std::vector<BYTE>& data, std::size_t maxBytes) const;
    // The same read into the caller's buffer of `bytes` bytes, which then
    // tells the bytes read; no memory is taken. `type` may be null.
    LONG queryValue(const wchar_t* name, DWORD* type, void* data, DWORD& bytes) const;
    // A REG_SZ or REG_EXPAND_SZ value of at most maxBytes, up to its first NUL;
    // another type fails with ERROR_UNSUPPORTED_TYPE. `type` (when given)
    // tells which of the two string types the value has.
    LONG queryString(const wchar_t* name, std::wstring& text, std::size_t maxBytes, DWORD* type = nullptr) const;

    LONG deleteValue(const wchar_t* name);
    // Deletes the subkey `name` (this key itself for an empty name), which
    // must have no subkeys, in this key's view.
    LONG deleteSubKey(const wchar_t* name);
    // Deletes the subkey `name` with everything below it (this key's values
    // and subkeys for an empty name). RegDeleteTreeW opens the levels below
    // without a view flag: deleteKeyTree (RegistryTree.h) deletes a tree of
    // another view.
    LONG deleteTree(const wchar_t* name);

    // Whether the key has subkeys; its values do not count.
    LONG hasSubkeys(bool& any) const;

    // How many subkeys and values the key holds, and the sizes that reading
    // them all takes: names in units without their terminator, data in bytes.
    struct Contents {
        DWORD subkeys = 0;
        DWORD longestSubkeyName = 0;
        DWORD values = 0;
        DWORD longestValueName = 0;
        DWORD largestValueData = 0;
    };
    LONG contents(Contents& contents) const;

    // The name of the subkey at `index` (RegEnumKeyExW's order).
    LONG subKeyName(DWORD index, std::wstring& name) const;
    // The value at `index` (RegEnumValueW's order): its name, of at most
    // nameCapacity units with the terminator, and when asked for its type and
    // its data of at most dataCapacity bytes. What does not fit fails with
    // ERROR_MORE_DATA.
    LONG value(DWORD index, std::wstring& name, DWORD nameCapacity, DWORD* type = nullptr,
               std::vector<BYTE>* data = nullptr, DWORD dataCapacity = 0) const;

private:
    ScopedRegKey key_;
    REGSAM view_ = 0;
};

}  // namespace vontara
