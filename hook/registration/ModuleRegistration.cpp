// Self-registration entry points of the hook DLL: the AppID script (101),
// the class script (102) and the type library, per machine or per user.
// On 64-bit Windows the 32-bit and the 64-bit DLL are registered side by side:
// each owns the keys of its own registry view, and the keys that both views
// share go with the last of them to be unregistered.
#include <windows.h>

#include <string>
#include <vector>

#include "HookIdentifiers.h"
#include "HookModule.h"
#include "PerViewKeys.h"
#include "Registrar.h"
#include "resource.h"
#include "RegistryViews.h"
#include "ScopedWin.h"
#include "TypeLibRegistration.h"

namespace {

using registrar::Direction;
using registrar::Replacement;

// Scripts are converted and run under the system's default locale; the
// caller gets its own locale back on every path.
class SystemLocaleScope {
public:
    SystemLocaleScope() : saved_(GetThreadLocale()) { SetThreadLocale(LOCALE_SYSTEM_DEFAULT); }
    SystemLocaleScope(const SystemLocaleScope&) = delete;
    SystemLocaleScope& operator=(const SystemLocaleScope&) = delete;
    ~SystemLocaleScope() { SetThreadLocale(saved_); }

private:
    LCID saved_;
};

// Script texts are single-quoted: a quote in the path must be doubled.
std::wstring quotedForScript(const std::wstring& path) {
    std::wstring text;
    for (wchar_t c : path) {
        text += c;
        if (c == L'\'') text += L'\'';
    }
    return text;
}

// A "REGISTRY" resource of the module file, converted from the thread's
// ANSI code page.
HRESULT loadScript(const std::wstring& modulePath, WORD id, std::wstring& text) {
    const vontara::ScopedLibrary file(LoadLibraryExW(modulePath.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE));
    if (!file) return registrar::hresultFromLastError();
    const HRSRC info = FindResourceW(file.get(), MAKEINTRESOURCEW(id), L"REGISTRY");
    if (info == nullptr) return registrar::hresultFromLastError();
    const HGLOBAL data = LoadResource(file.get(), info);
    if (data == nullptr) return registrar::hresultFromLastError();
    const DWORD size = SizeofResource(file.get(), info);
    const char* bytes = static_cast<const char*>(LockResource(data));
    if (bytes == nullptr) return registrar::hresultFromLastError();
    text.clear();
    if (size == 0) return S_OK;
    const int length = MultiByteToWideChar(CP_THREAD_ACP, 0, bytes, static_cast<int>(size), nullptr, 0);
    if (length == 0) return registrar::hresultFromLastError();
    text.resize(static_cast<std::size_t>(length));
    if (MultiByteToWideChar(CP_THREAD_ACP, 0, bytes, static_cast<int>(size), text.data(), length) == 0) {
        return registrar::hresultFromLastError();
    }
    return S_OK;
}

// With perViewOnly, only the keys of this process's registry view are processed.
HRESULT processModuleScript(WORD id, Direction direction, std::vector<Replacement> replacements,
                            bool perViewOnly = false) {
    std::wstring path;
    HRESULT result = readModulePath(hookModule().instance(), path);
    if (FAILED(result)) return result;
    // After the caller's own: looked up case-insensitively, the first match wins.
    const std::wstring quotedPath = quotedForScript(path);
    replacements.push_back({L"APPID", hookModule().appId()});
    replacements.push_back({L"Module", quotedPath});
    replacements.push_back({L"Module_Raw", quotedPath});

    std::wstring text;
    result = loadScript(path, id, text);
    if (FAILED(result)) return result;
    registrar::Script script;
    const registrar::Result prepared =
        registrar::prepareScript(text, replacements, hookModule().perUserRegistration(), script);
    if (prepared != registrar::kOk) return prepared;
    return registrar::runScript(perViewOnly ? registrar::perViewPart(script) : script, direction);
}

// The other bitness's DLL is registered for our class, in the mode (machine or
// user) that this process registers in.
bool otherBitnessRegistered() {
    std::wstring path;
    if (FAILED(readModulePath(hookModule().instance(), path))) return false;
    return otherViewServesClass(kHookClassIdText, path, hookModule().perUserRegistration());
}

}  // namespace

extern "C" HRESULT __stdcall DllRegisterServer() {
    const SystemLocaleScope locale;
    HRESULT result = processModuleScript(IDR_APPID_SCRIPT, Direction::Register, {{L"APPID", hookModule().appId()}});
    if (SUCCEEDED(result)) result = processModuleScript(IDR_CLASS_SCRIPT, Direction::Register, {});
    if (SUCCEEDED(result)) {
        result = registerTypeLibrary(hookModule().instance(), hookModule().perUserRegistration());
    }
    return result;
}

// The AppID keys go last, and only when everything before went without error.
// While the other bitness's DLL is still registered, only this view's keys
// and this platform's type-library registration go; the shared keys stay.
extern "C" HRESULT __stdcall DllUnregisterServer() {
    const SystemLocaleScope locale;
    const bool otherStays = otherBitnessRegistered();
    HRESULT result = processModuleScript(IDR_CLASS_SCRIPT, Direction::Unregister, {}, otherStays);
    if (SUCCEEDED(result)) {
        result = unregisterTypeLibrary(hookModule().instance(), hookModule().perUserRegistration(), otherStays);
    }
    if (SUCCEEDED(result) && !otherStays) {
        result = processModuleScript(IDR_APPID_SCRIPT, Direction::Unregister, {{L"APPID", hookModule().appId()}});
    }
    return result;
}

// "user" in any case, terminator included, switches this process to per-user
// registration for good. A failed registration is rolled back.
extern "C" HRESULT __stdcall DllInstall(BOOL install, LPCWSTR commandLine) {
    if (commandLine != nullptr && _wcsnicmp(commandLine, L"user", 5) == 0) hookModule().setPerUserRegistration();
    if (!install) return DllUnregisterServer();
    const HRESULT result = DllRegisterServer();
    if (FAILED(result)) DllUnregisterServer();
    return result;
}
