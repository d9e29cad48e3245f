#include "RegistryViews.h"

#include <cstring>

#include "ScopedWin.h"
#include "VontaraClient.h"

namespace {

REGSAM ownViewFlag() {
#ifdef _WIN64
    return KEY_WOW64_64KEY;
#else
    return KEY_WOW64_32KEY;
#endif
}

// The kernel's name of an open key (NtQueryKey, KeyNameInformation); empty when unknown.
std::wstring kernelKeyName(HKEY key) {
    using QueryKey = LONG(NTAPI*)(HANDLE, int, void*, ULONG, ULONG*);
    constexpr int kKeyNameInformation = 3;
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    if (ntdll == nullptr) return {};
    // Through void (*)() so that the compiler accepts the change of signature.
    const auto query =
        reinterpret_cast<QueryKey>(reinterpret_cast<void (*)()>(GetProcAddress(ntdll, "NtQueryKey")));
    if (query == nullptr) return {};
    // KEY_NAME_INFORMATION: the name's length in bytes, then the name.
    alignas(ULONG) BYTE buffer[sizeof(ULONG) + 2048 * sizeof(wchar_t)];
    ULONG size = 0;
    if (query(key, kKeyNameInformation, buffer, sizeof buffer, &size) != 0) return {};
    ULONG length = 0;
    std::memcpy(&length, buffer, sizeof length);
    if (length > sizeof buffer - sizeof(ULONG)) return {};
    return std::wstring(reinterpret_cast<const wchar_t*>(buffer + sizeof(ULONG)), length / sizeof(wchar_t));
}

// A root that RegOverridePredefKey redirected is one key without views: under
// Wine a view flag reaches past it into the real registry. The root has views
// when a key that every registry has below it (CLSID, or Software of HKCU),
// asked for with this process's own view flag, is the key that the process
// sees without one. (A predefined key's own handle has no kernel name.)
bool rootHasViews(HKEY root) {
    const wchar_t* const probe = root == HKEY_CURRENT_USER ? L"Software" : L"CLSID";
    vontara::ScopedRegKey plain;
    vontara::ScopedRegKey own;
    if (RegOpenKeyExW(root, probe, 0, KEY_QUERY_VALUE, plain.receive()) != ERROR_SUCCESS ||
        RegOpenKeyExW(root, probe, 0, KEY_QUERY_VALUE | ownViewFlag(), own.receive()) != ERROR_SUCCESS) {
        return false;
    }
    const std::wstring name = kernelKeyName(plain.get());
    return !name.empty() && lstrcmpiW(name.c_str(), kernelKeyName(own.get()).c_str()) == 0;
}

}  // namespace

REGSAM otherRegistryView() {
#ifdef _WIN64
    return KEY_WOW64_32KEY;
#else
    BOOL wow64 = FALSE;
    if (!IsWow64Process(GetCurrentProcess(), &wow64) || !wow64) return 0;
    return KEY_WOW64_64KEY;
#endif
}

std::vector<REGSAM> registryViews(HKEY root) {
    std::vector<REGSAM> views{0};  // no flag: the process's own view
    const REGSAM other = otherRegistryView();
    if (other != 0 && rootHasViews(root)) views.push_back(other);
    return views;
}

bool otherViewServesClass(const wchar_t* classIdText, const std::wstring& ownModule, bool perUser) {
    const HKEY root = perUser ? HKEY_CURRENT_USER : HKEY_CLASSES_ROOT;
    const REGSAM other = otherRegistryView();
    if (other == 0 || !rootHasViews(root)) return false;
    const std::wstring path =
        std::wstring(perUser ? L"Software\\Classes\\CLSID\\" : L"CLSID\\") + classIdText + L"\\InprocServer32";
    vontara::ScopedRegKey key;
    if (RegOpenKeyExW(root, path.c_str(), 0, KEY_QUERY_VALUE | other, key.receive()) != ERROR_SUCCESS) return false;
    // Bounded like every other path the hook reads from the registry.
    wchar_t module[vontara::kMaxTextLength + 1] = {};
    DWORD size = sizeof module - sizeof(wchar_t);
    DWORD type = REG_NONE;
    if (RegQueryValueExW(key.get(), nullptr, nullptr, &type, reinterpret_cast<BYTE*>(module), &size) !=
            ERROR_SUCCESS ||
        type != REG_SZ) {
        return false;
    }
    module[size / sizeof(wchar_t)] = L'\0';
    // Where both views are one key, the entry is our own.
    if (lstrcmpiW(module, ownModule.c_str()) == 0) return false;
    const DWORD attributes = GetFileAttributesW(module);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}
