// The DLL's six entry points: the process entry, the exports that serve its
// class object, and self-registration. No exception leaves them: where one
// can arise (in practice an allocation failure) the entry point gives its
// failure value, E_OUTOFMEMORY for the registration exports.
#include <windows.h>

#include <cwchar>
#include <string>

#include "common/ExceptionBoundary.h"
#include "hook/HookIdentifiers.h"
#include "hook/HookModule.h"
#include "common/ModulePath.h"
#include "hook/registration/ModuleRegistration.h"

namespace {

// The Windows shell loads browser helper objects too; the hook stays out of
// it. A process path that cannot be read whole is not the shell's.
bool isShellHost() {
    return vontara::resultOrFailure(false, [] {
        constexpr wchar_t kShellName[] = L"\\explorer.exe";
        constexpr std::size_t kShellNameLength = sizeof kShellName / sizeof kShellName[0] - 1;
        std::wstring path;
        if (vontara::getModulePath(nullptr, path) != ERROR_SUCCESS) return false;
        return path.size() >= kShellNameLength &&
               lstrcmpiW(path.c_str() + path.size() - kShellNameLength, kShellName) == 0;
    });
}

ModuleRegistration moduleRegistration() {
    return {hookModule().instance(), kHookAppIdText, kHookClassIdText, hookModule().perUserRegistration()};
}

HRESULT registerServer() { return registerModule(moduleRegistration()); }

HRESULT unregisterServer() { return unregisterModule(moduleRegistration()); }

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason != DLL_PROCESS_ATTACH) return TRUE;
    hookModule().setInstance(instance);
    if (isShellHost()) return FALSE;
    return hookModule().initFailed() ? FALSE : TRUE;
}

STDAPI DllCanUnloadNow() { return hookModule().lockCount() == 0 ? S_OK : S_FALSE; }

STDAPI DllGetClassObject(REFCLSID classId, REFIID iid, LPVOID* out) {
    return hookModule().getClassObject(classId, iid, out);
}

extern "C" HRESULT __stdcall DllRegisterServer() { return vontara::resultOrFailure(E_OUTOFMEMORY, registerServer); }

extern "C" HRESULT __stdcall DllUnregisterServer() { return vontara::resultOrFailure(E_OUTOFMEMORY, unregisterServer); }

// "user" in any case, terminator included, switches this process to per-user
// registration for good. A failed registration is rolled back, one that ran
// out of memory too.
extern "C" HRESULT __stdcall DllInstall(BOOL install, LPCWSTR commandLine) {
    return vontara::resultOrFailure(E_OUTOFMEMORY, [install, commandLine] {
        if (commandLine != nullptr && _wcsnicmp(commandLine, L"user", 5) == 0) hookModule().setPerUserRegistration();
        if (!install) return DllUnregisterServer();
        const HRESULT result = DllRegisterServer();
        if (FAILED(result)) DllUnregisterServer();
        return result;
    });
}
