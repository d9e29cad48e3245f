#include "capture/HookSettings.h"

#include <windows.h>

#include <algorithm>
#include <memory>

#include "common/RegistryKey.h"
#include "common/VontaraClient.h"

namespace {

constexpr DWORD kListUnits = static_cast<DWORD>(kCaptureListMaxBytes / sizeof(wchar_t));

// One hive's value in a single read with the caller's whole capacity, so that
// no size learnt in an earlier call can meet data changed since: data that
// does not fit fails with ERROR_MORE_DATA and counts as unreadable there.
bool readHiveValue(HKEY root, REGSAM view, const wchar_t* valueName, BYTE* data, DWORD capacity, DWORD* size) {
    vontara::RegistryKey key;
    if (key.open(root, vontara::kDownloadsKey, KEY_QUERY_VALUE | view) != ERROR_SUCCESS) return false;
    DWORD read = capacity;
    // The type is not asked for: the data counts by its bytes whatever it is.
    if (key.queryValue(valueName, nullptr, data, read) != ERROR_SUCCESS) return false;
    *size = read;
    return true;
}

// Reads a value of the Downloads key into data (capacity in bytes in, bytes
// read out): the current user's, else the machine-wide one, else the default
// data. Bytes a read does not supply are 0.
void readSetting(const wchar_t* valueName, void* data, DWORD* size, const void* defaultData, DWORD defaultSize) {
    BYTE* const bytes = static_cast<BYTE*>(data);
    const DWORD capacity = *size;
    // The 32-bit client writes its machine-wide settings in the 32-bit view;
    // a 64-bit build of the hook must read them there too. A 32-bit process
    // has no other view, so the flag changes nothing for it.
    const struct {
        HKEY root;
        REGSAM view;
    } hives[] = {{HKEY_CURRENT_USER, 0}, {HKEY_LOCAL_MACHINE, KEY_WOW64_32KEY}};
    for (const auto& hive : hives) {
        // A failed read may have left anything in the buffer.
        ZeroMemory(bytes, capacity);
        if (readHiveValue(hive.root, hive.view, valueName, bytes, capacity, size)) return;
    }
    ZeroMemory(bytes, capacity);
    const DWORD copied = std::min(defaultSize, capacity);
    CopyMemory(bytes, defaultData, copied);
    *size = copied;
}

}  // namespace

std::wstring readCaptureList() {
    // On the heap: 64 KiB is more than a browser thread's stack should spare.
    const std::unique_ptr<wchar_t[]> buffer(new wchar_t[kListUnits]);
    DWORD size = kListUnits * sizeof(wchar_t);
    const wchar_t emptyText[1] = {L'\0'};
    readSetting(vontara::kWebHookExtensionsValue, buffer.get(), &size, emptyText, sizeof emptyText);
    // An odd last byte still counts as a unit; the zero-filled buffer completes it.
    const size_t units = std::min<size_t>((size + 1) / sizeof(wchar_t), kListUnits);
    size_t length = 0;
    while (length < units && buffer[length] != L'\0') ++length;
    return std::wstring(buffer.get(), length);
}

bool isHookEnabled() {
    // Deliberate: the value is read as raw bytes whatever its type, so a string
    // "0" (a "0" and a NUL, not all zero) switches the hook on; the client writes a DWORD.
    DWORD number = 0;
    DWORD size = sizeof number;
    const DWORD zero = 0;
    readSetting(vontara::kWebHookEnableValue, &number, &size, &zero, sizeof zero);
    return number != 0;
}
