#include "common/RegistryKey.h"

#include <algorithm>
#include <utility>

namespace vontara {

namespace {

constexpr REGSAM kViews = KEY_WOW64_32KEY | KEY_WOW64_64KEY;

DWORD byteCountOf(std::wstring_view text) { return static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)); }

}  // namespace

LONG RegistryKey::open(HKEY parent, const wchar_t* path, REGSAM access) {
    view_ = access & kViews;
    return RegOpenKeyExW(parent, path, 0, access, key_.receive());
}

LONG RegistryKey::create(HKEY parent, const wchar_t* path, REGSAM access, bool* created) {
    view_ = access & kViews;
    DWORD disposition = 0;
    const LONG result = RegCreateKeyExW(parent, path, 0, nullptr, 0, access, nullptr, key_.receive(), &disposition);
    if (created != nullptr) *created = result == ERROR_SUCCESS && disposition == REG_CREATED_NEW_KEY;
    return result;
}

LONG RegistryKey::setValue(const wchar_t* name, DWORD type, const void* data, DWORD bytes) {
    return RegSetValueExW(key_.get(), name, 0, type, static_cast<const BYTE*>(data), bytes);
}

LONG RegistryKey::setString(const wchar_t* name, std::wstring_view text, DWORD type) {
    // The view may not end in a NUL: the stored copy gets one.
    const std::wstring terminated(text);
    return setValue(name, type, terminated.c_str(), byteCountOf(text));
}

LONG RegistryKey::setDword(const wchar_t* name, DWORD value) { return setValue(name, REG_DWORD, &value, sizeof value); }

LONG RegistryKey::queryValue(const wchar_t* name, DWORD& type, std::vector<BYTE>& data, std::size_t maxBytes) const {
    // One read with the whole capacity: no size learnt first can meet data
    // changed since.
    std::vector<BYTE> read(maxBytes);
    DWORD size = static_cast<DWORD>(maxBytes);
    DWORD readType = REG_NONE;
    const LONG result = queryValue(name, &readType, read.data(), size);
    if (result != ERROR_SUCCESS) return result;
    read.resize(size);
    type = readType;
    data = std::move(read);
    return ERROR_SUCCESS;
}

LONG RegistryKey::queryValue(const wchar_t* name, DWORD* type, void* data, DWORD& bytes) const {
    const DWORD capacity = bytes;
    DWORD size = capacity;
    const LONG result = RegQueryValueExW(key_.get(), name, nullptr, type, static_cast<BYTE*>(data), &size);
    if (result != ERROR_SUCCESS) return result;
    if (size > capacity) return ERROR_MORE_DATA;
    bytes = size;
    return ERROR_SUCCESS;
}

LONG RegistryKey::queryString(const wchar_t* name, std::wstring& text, std::size_t maxBytes, DWORD* stringType) const {
    DWORD type = REG_NONE;
    std::vector<BYTE> data;
    const LONG result = queryValue(name, type, data, maxBytes);
    if (result != ERROR_SUCCESS) return result;
    if (type != REG_SZ && type != REG_EXPAND_SZ) return ERROR_UNSUPPORTED_TYPE;
    std::wstring read(data.size() / sizeof(wchar_t), L'\0');
    if (!read.empty())
        std::copy(data.begin(), data.begin() + read.size() * sizeof(wchar_t), reinterpret_cast<BYTE*>(read.data()));
    read.resize(std::wstring_view(read.c_str()).size());
    text = std::move(read);
    if (stringType != nullptr) *stringType = type;
    return ERROR_SUCCESS;
}

LONG RegistryKey::deleteValue(const wchar_t* name) { return RegDeleteValueW(key_.get(), name); }

LONG RegistryKey::deleteSubKey(const wchar_t* name) { return RegDeleteKeyExW(key_.get(), name, view_, 0); }

LONG RegistryKey::deleteTree(const wchar_t* name) { return RegDeleteTreeW(key_.get(), name); }

LONG RegistryKey::hasSubkeys(bool& any) const {
    Contents counted;
    const LONG result = contents(counted);
    if (result == ERROR_SUCCESS) any = counted.subkeys != 0;
    return result;
}

LONG RegistryKey::contents(Contents& contents) const {
    Contents counted;
    const LONG result =
        RegQueryInfoKeyW(key_.get(), nullptr, nullptr, nullptr, &counted.subkeys, &counted.longestSubkeyName, nullptr,
                         &counted.values, &counted.longestValueName, &counted.largestValueData, nullptr, nullptr);
    if (result == ERROR_SUCCESS) contents = counted;
    return result;
}

LONG RegistryKey::subKeyName(DWORD index, std::wstring& name) const {
    // A key name has at most 255 units.
    wchar_t read[256];
    DWORD length = 256;
    const LONG result = RegEnumKeyExW(key_.get(), index, read, &length, nullptr, nullptr, nullptr, nullptr);
    if (result == ERROR_SUCCESS) name.assign(read, length);
    return result;
}

LONG RegistryKey::value(DWORD index, std::wstring& name, DWORD nameCapacity, DWORD* type, std::vector<BYTE>* data,
                        DWORD dataCapacity) const {
    std::vector<wchar_t> readName(nameCapacity + 1);
    DWORD length = nameCapacity;
    std::vector<BYTE> readData(data != nullptr ? dataCapacity : 0);
    DWORD size = dataCapacity;
    DWORD readType = REG_NONE;
    const LONG result =
        RegEnumValueW(key_.get(), index, readName.data(), &length, nullptr, type != nullptr ? &readType : nullptr,
                      data != nullptr ? readData.data() : nullptr, data != nullptr ? &size : nullptr);
    if (result != ERROR_SUCCESS) return result;
    if (data != nullptr && size > dataCapacity) return ERROR_MORE_DATA;
    name.assign(readName.data(), length);
    if (type != nullptr) *type = readType;
    if (data != nullptr) {
        readData.resize(size);
        *data = std::move(readData);
    }
    return ERROR_SUCCESS;
}

}  // namespace vontara
