#include "hook/registration/RegistryViews.h"

#include <cstring>

#include "common/ScopedWin.h"
#include "common/VontaraClient.h"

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
// when a key that every registry has below it (CLSID of the classes root,
// Software of the others), asked for with this process's own view flag, is
// the key that the process sees without one. (A predefined key's own handle
// has no kernel name.)
bool rootHasViews(HKEY root) {
    const wchar_t* const probe = root == HKEY_CLASSES_ROOT ? L"CLSID" : L"Software";
    vontara::ScopedRegKey plain;
    vontara::ScopedRegKey own;
    if (RegOpenKeyExW(root, probe, 0, KEY_QUERY_VALUE, plain.receive()) != ERROR_SUCCESS ||
        RegOpenKeyExW(root, probe, 0, KEY_QUERY_VALUE | ownViewFlag(), own.receive()) != ERROR_SUCCESS) {
        return false;
    }
    const std::wstring name = kernelKeyName(plain.get());
    return !name.empty() && lstrcmpiW(name.c_str(), kernelKeyName(own.get()).c_str()) == 0;
}

// Whether the other bitness finds a file at `path`. A 32-bit process under
// WoW64 sees %windir%\System32 redirected to SysWOW64 ("File System
// Redirector"), so it looks with redirection off for this one call; a 64-bit
// process looks for a System32 path of the 32-bit view where 32-bit
// processes find it, in SysWOW64.
bool otherBitnessFindsFile(const std::wstring& path) {
    std::wstring seen = path;
#ifdef _WIN64
    wchar_t system[MAX_PATH] = {};
    wchar_t systemWow64[MAX_PATH] = {};
    const UINT systemLength = GetSystemDirectoryW(system, MAX_PATH);
    const UINT wow64Length = GetSystemWow64DirectoryW(systemWow64, MAX_PATH);
    if (systemLength > 0 && systemLength < MAX_PATH && wow64Length > 0 && wow64Length < MAX_PATH &&
        seen.size() > systemLength && seen[systemLength] == L'\\' &&
        lstrcmpiW(seen.substr(0, systemLength).c_str(), system) == 0) {
        seen.replace(0, systemLength, systemWow64, wow64Length);
    }
    const DWORD attributes = GetFileAttributesW(seen.c_str());
#else
    // Looked up: 32-bit Windows before Vista lacks them, and has no other view.
    using Redirection = BOOL(WINAPI*)(void**);
    using Revert = BOOL(WINAPI*)(void*);
    const HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    // Through void (*)() so that the compiler accepts the change of signature.
    const auto disable = kernel == nullptr ? nullptr
                                           : reinterpret_cast<Redirection>(reinterpret_cast<void (*)()>(
                                                 GetProcAddress(kernel, "Wow64DisableWow64FsRedirection")));
    const auto revert = kernel == nullptr ? nullptr
                                          : reinterpret_cast<Revert>(reinterpret_cast<void (*)()>(
                                                GetProcAddress(kernel, "Wow64RevertWow64FsRedirection")));
    void* redirection = nullptr;
    const bool redirectionOff = disable != nullptr && revert != nullptr && disable(&redirection) != FALSE;
    const DWORD attributes = GetFileAttributesW(seen.c_str());
    if (redirectionOff) revert(redirection);
#endif
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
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

std::optional<std::wstring> otherViewModule(const wchar_t* classIdText, const std::wstring& ownModule,
                                            bool perUser) {
    const HKEY root = perUser ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE;
    const REGSAM other = otherRegistryView();
    if (other == 0 || !rootHasViews(root)) return std::nullopt;
    const std::wstring path = std::wstring(L"Software\\Classes\\CLSID\\") + classIdText + L"\\InprocServer32";
    vontara::ScopedRegKey key;
    if (RegOpenKeyExW(root, path.c_str(), 0, KEY_QUERY_VALUE | other, key.receive()) != ERROR_SUCCESS) {
        return std::nullopt;
    }
    // Bounded like every other path the hook reads from the registry.
    wchar_t module[vontara::kMaxTextLength + 1] = {};
    DWORD size = sizeof module - sizeof(wchar_t);
    DWORD type = REG_NONE;
    if (RegQueryValueExW(key.get(), nullptr, nullptr, &type, reinterpret_cast<BYTE*>(module), &size) !=
            ERROR_SUCCESS ||
        type != REG_SZ) {
        return std::nullopt;
    }
    module[size / sizeof(wchar_t)] = L'\0';
    // Where both views are one key, the entry is our own.
    if (module[0] == L'\0' || lstrcmpiW(module, ownModule.c_str()) == 0) return std::nullopt;
    if (!otherBitnessFindsFile(module)) return std::nullopt;
    return std::wstring(module);
}
