#include "tests/windows/HookRegistrations.h"

#include <objbase.h>

#include "common/ScopedWin.h"
#include "tests/hook/registration_keys.h"
#include "tests/support/ProcessRunner.h"
#include "tests/support/RegistrySandbox.h"
#include "tests/windows/KitEnvironment.h"

namespace windows_checks {

using namespace registration_keys;

std::vector<HookDll> hookDllsOfThisMachine() {
    std::vector<HookDll> dlls{{false, L"KemraWebHook32.dll", KEY_WOW64_32KEY, "32-bit DLL"}};
    if (is64BitWindows()) dlls.push_back({true, L"KemraWebHook64.dll", KEY_WOW64_64KEY, "64-bit DLL"});
    return dlls;
}

std::wstring hookDllPath(const HookDll& dll) { return testing_support::binPath(dll.name); }

DWORD regsvr32(const HookDll& dll, const std::wstring& options) {
    using testing_support::quoted;
    return testing_support::runProcess(quoted(systemProgram(dll.sixtyFourBit, L"regsvr32.exe")) + L" /s " + options +
                                       (options.empty() ? L"" : L" ") + quoted(hookDllPath(dll)));
}

HRESULT callRegistration(bool install, bool perUser) {
    const vontara::ScopedLibrary module(LoadLibraryW(testing_support::binPath(L"KemraWebHook32.dll").c_str()));
    if (!module.valid()) return HRESULT_FROM_WIN32(GetLastError());
    // As regsvr32 does: COM initialized around the call.
    const HRESULT initialized = OleInitialize(nullptr);
    HRESULT result = E_FAIL;
    if (perUser) {
        using Install = HRESULT(STDAPICALLTYPE*)(BOOL, LPCWSTR);
        const auto entry =
            reinterpret_cast<Install>(reinterpret_cast<void*>(GetProcAddress(module.get(), "DllInstall")));
        if (entry) result = entry(install ? TRUE : FALSE, L"user");
    } else {
        using Register = HRESULT(STDAPICALLTYPE*)();
        const auto entry = reinterpret_cast<Register>(reinterpret_cast<void*>(
            GetProcAddress(module.get(), install ? "DllRegisterServer" : "DllUnregisterServer")));
        if (entry) result = entry();
    }
    if (SUCCEEDED(initialized)) OleUninitialize();
    return result;
}

bool keyExistsInView(HKEY root, const std::wstring& path, REGSAM view) {
    vontara::ScopedRegKey key;
    return RegOpenKeyExW(root, path.c_str(), 0, KEY_QUERY_VALUE | view, key.receive()) == ERROR_SUCCESS;
}

std::optional<std::wstring> classServer(HKEY root, REGSAM view) {
    vontara::ScopedRegKey key;
    const std::wstring path = L"Software\\Classes\\" + kClassKey + L"\\InprocServer32";
    if (RegOpenKeyExW(root, path.c_str(), 0, KEY_QUERY_VALUE | view, key.receive()) != ERROR_SUCCESS) {
        return std::nullopt;
    }
    return testing_support::readString(key.get(), L"", L"");
}

bool samePath(const std::wstring& a, const std::wstring& b) { return lstrcmpiW(a.c_str(), b.c_str()) == 0; }

namespace {

const wchar_t* viewName(REGSAM view) { return view == KEY_WOW64_32KEY ? L" (32-bit view)" : L" (64-bit view)"; }

std::vector<std::wstring> existing(HKEY root, const std::vector<std::wstring>& paths) {
    std::vector<std::wstring> found;
    for (const REGSAM view : {KEY_WOW64_32KEY, KEY_WOW64_64KEY}) {
        for (const std::wstring& path : paths) {
            if (keyExistsInView(root, path, view)) found.push_back(path + viewName(view));
        }
    }
    return found;
}

std::vector<std::wstring> classKeys() {
    const std::wstring classes = L"Software\\Classes\\";
    return {classes + kClassKey, classes + L"Vontara.KemraWebHook.1", classes + L"Vontara.KemraWebHook",
            classes + L"AppID\\" + kAppId, classes + kLibraryKey};
}

}  // namespace

std::vector<std::wstring> machineKeysOfOurs() {
    std::vector<std::wstring> paths = classKeys();
    paths.push_back(kBrowserHelperKey);
    return existing(HKEY_LOCAL_MACHINE, paths);
}

std::vector<std::wstring> userKeysOfOurs() {
    std::vector<std::wstring> paths = classKeys();
    paths.push_back(kMenuKey);
    return existing(HKEY_CURRENT_USER, paths);
}

void unregisterAll() {
    for (const HookDll& dll : hookDllsOfThisMachine()) {
        regsvr32(dll, L"/u");
        regsvr32(dll, L"/u /i:user /n");
    }
}

}  // namespace windows_checks
