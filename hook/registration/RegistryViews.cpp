#include "hook/registration/RegistryViews.h"

#include <cstring>
#include <string_view>

#include "common/RegistryKey.h"
#include "common/ScopedWin.h"
#include "common/VontaraClient.h"
#include "hook/registration/ImageBitness.h"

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
    const auto query = reinterpret_cast<QueryKey>(reinterpret_cast<void (*)()>(GetProcAddress(ntdll, "NtQueryKey")));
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
    vontara::RegistryKey plain;
    vontara::RegistryKey own;
    if (plain.open(root, probe, KEY_QUERY_VALUE) != ERROR_SUCCESS ||
        own.open(root, probe, KEY_QUERY_VALUE | ownViewFlag()) != ERROR_SUCCESS) {
        return false;
    }
    const std::wstring name = kernelKeyName(plain.get());
    return !name.empty() && lstrcmpiW(name.c_str(), kernelKeyName(own.get()).c_str()) == 0;
}

constexpr bool kSixtyFourBit = sizeof(void*) == 8;

// Whether `path` is a module file built for 64-bit (or 32-bit) processes.
// The path comes from the registry: only a file on a disk is read, never a
// pipe or device whose read could wait for ever.
bool isModuleOfBitness(const std::wstring& path, bool sixtyFourBit) {
    const vontara::ScopedHandle file(CreateFileW(path.c_str(), GENERIC_READ,
                                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                                 OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file || GetFileType(file.get()) != FILE_TYPE_DISK) return false;
    char head[registrar::kImageHeadSize];
    DWORD read = 0;
    if (!ReadFile(file.get(), head, sizeof head, &read, nullptr)) return false;
    return registrar::imageIsSixtyFourBit(std::string_view(head, read)) == sixtyFourBit;
}

// Whether the other bitness finds a module of its own at `path`. A 32-bit
// process under WoW64 sees %windir%\System32 redirected to SysWOW64 ("File
// System Redirector"), so it looks with redirection off for this one call; a
// 64-bit process looks for a System32 path of the 32-bit view where 32-bit
// processes find it, in SysWOW64.
bool otherBitnessFindsModule(const std::wstring& path) {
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
    return isModuleOfBitness(seen, !kSixtyFourBit);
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
    const bool found = isModuleOfBitness(seen, !kSixtyFourBit);
    if (redirectionOff) revert(redirection);
    return found;
#endif
}

// The module that root\Software\Classes\CLSID\{class}\InprocServer32 names in `view`.
std::optional<std::wstring> classModule(HKEY root, const wchar_t* classIdText, REGSAM view) {
    const std::wstring path = std::wstring(L"Software\\Classes\\CLSID\\") + classIdText + L"\\InprocServer32";
    vontara::RegistryKey key;
    if (key.open(root, path.c_str(), KEY_QUERY_VALUE | view) != ERROR_SUCCESS) return std::nullopt;
    // Bounded like every other path the hook reads from the registry.
    std::wstring module;
    DWORD type = REG_NONE;
    if (key.queryString(nullptr, module, vontara::kMaxTextLength * sizeof(wchar_t), &type) != ERROR_SUCCESS ||
        type != REG_SZ || module.empty()) {
        return std::nullopt;
    }
    return module;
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

std::vector<OtherRegistration> otherRegistrations(const wchar_t* classIdText, const std::wstring& ownModule,
                                                  bool perUser) {
    std::vector<OtherRegistration> found;
    const REGSAM other = otherRegistryView();
    for (const bool user : {perUser, !perUser}) {
        const HKEY root = user ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE;
        if (user != perUser) {
            // The same bitness in the other scope: often the very same file.
            const std::optional<std::wstring> module = classModule(root, classIdText, 0);
            if (module && isModuleOfBitness(*module, kSixtyFourBit)) found.push_back({user, false, *module});
        }
        if (other == 0 || !rootHasViews(root)) continue;
        const std::optional<std::wstring> module = classModule(root, classIdText, other);
        // Where both views are one key, the entry is our own.
        if (!module || (user == perUser && lstrcmpiW(module->c_str(), ownModule.c_str()) == 0)) continue;
        if (otherBitnessFindsModule(*module)) found.push_back({user, true, *module});
    }
    return found;
}
