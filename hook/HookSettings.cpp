#include "HookSettings.h"

#include <windows.h>
#include <shlwapi.h>

#include <algorithm>

#include "LinkClassification.h"
#include "ScopedWin.h"
#include "VontaraClient.h"

namespace {

constexpr DWORD kListUnits = 1024;  // 1023 characters and the terminator

// SHRegGetUSValueW retries HKEY_LOCAL_MACHINE with the size that a failed
// read under HKEY_CURRENT_USER reported, not with the caller's capacity, so an
// oversized current-user value would let the machine-wide read write past the
// buffer. Such a value cannot be read anyway; skipping the current user then
// gives the same fallback without that risk.
bool currentUserValueExceeds(const wchar_t* valueName, DWORD capacity) {
    vontara::ScopedRegKey key;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, vontara::kDownloadsKey, 0, KEY_QUERY_VALUE, key.receive()) !=
        ERROR_SUCCESS) {
        return false;
    }
    DWORD size = 0;
    return RegQueryValueExW(key.get(), valueName, nullptr, nullptr, nullptr, &size) == ERROR_SUCCESS &&
           size > capacity;
}

// Reads a value of the Downloads key, current user first, into data (size in
// bytes in and out); the default data when neither hive yields it. The
// result code is of no interest: the buffer holds the defaults beforehand.
void readSetting(const wchar_t* valueName, void* data, DWORD* size, const void* defaultData, DWORD defaultSize) {
    const BOOL ignoreCurrentUser = currentUserValueExceeds(valueName, *size) ? TRUE : FALSE;
    SHRegGetUSValueW(vontara::kDownloadsKey, valueName, nullptr, data, size, ignoreCurrentUser,
                     const_cast<void*>(defaultData), defaultSize);
}

// The capture list as stored: up to its first NUL or the end of the data read.
std::wstring readCaptureList() {
    wchar_t buffer[kListUnits] = {};
    DWORD size = sizeof buffer;
    const wchar_t emptyText[1] = {L'\0'};
    readSetting(vontara::kWebHookExtensionsValue, buffer, &size, emptyText, sizeof emptyText);
    // An odd last byte still counts as a unit; the zero-filled buffer completes it.
    const size_t units = std::min<size_t>((size + 1) / sizeof(wchar_t), kListUnits);
    size_t length = 0;
    while (length < units && buffer[length] != L'\0') ++length;
    return std::wstring(buffer, length);
}

}  // namespace

bool isHookEnabled() {
    // Read as raw bytes whatever the value's type: a string "0" has non-zero bytes.
    DWORD number = 0;
    DWORD size = sizeof number;
    const DWORD zero = 0;
    readSetting(vontara::kWebHookEnableValue, &number, &size, &zero, sizeof zero);
    return number != 0;
}

bool isCapturedExtension(const std::wstring& extension) {
    return listContainsExtension(readCaptureList(), extension);
}

bool isCapturedUrl(const wchar_t* url) {
    const std::wstring extension = extensionOf(url);
    return !extension.empty() && isCapturedExtension(extension);
}
