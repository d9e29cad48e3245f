#include "ModuleRegistration.h"

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ModulePath.h"
#include "PerViewKeys.h"
#include "Registrar.h"
#include "RegistryViews.h"
#include "ScopedWin.h"
#include "TextConversion.h"
#include "TypeLibRegistration.h"
#include "resource.h"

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
    std::optional<std::wstring> converted = vontara::wideFromCodePage(CP_THREAD_ACP, std::string_view(bytes, size));
    if (!converted) return registrar::hresultFromLastError();
    text = std::move(*converted);
    return S_OK;
}

// With perViewOnly, only the keys of this process's registry view are processed.
HRESULT processModuleScript(const ModuleRegistration& registration, WORD id, Direction direction,
                            std::vector<Replacement> replacements, bool perViewOnly = false) {
    std::wstring path;
    const DWORD error = vontara::getModulePath(registration.module, path);
    if (error != ERROR_SUCCESS) return registrar::hresultFromError(static_cast<LONG>(error));
    // After the caller's own: looked up case-insensitively, the first match wins.
    const std::wstring quotedPath = quotedForScript(path);
    replacements.push_back({L"APPID", registration.appId});
    replacements.push_back({L"Module", quotedPath});
    replacements.push_back({L"Module_Raw", quotedPath});

    std::wstring text;
    HRESULT result = loadScript(path, id, text);
    if (FAILED(result)) return result;
    registrar::Script script;
    const registrar::Result prepared =
        registrar::prepareScript(text, replacements, registration.perUser, script);
    if (prepared != registrar::kOk) return prepared;
    return registrar::runScript(perViewOnly ? registrar::perViewPart(script) : script, direction);
}

// The other bitness's DLL is registered for our class, in the mode (machine or
// user) that this process registers in.
bool otherBitnessRegistered(const ModuleRegistration& registration) {
    std::wstring path;
    if (vontara::getModulePath(registration.module, path) != ERROR_SUCCESS) return false;
    return otherViewServesClass(registration.classId, path, registration.perUser);
}

}  // namespace

HRESULT registerModule(const ModuleRegistration& registration) {
    const SystemLocaleScope locale;
    HRESULT result = processModuleScript(registration, IDR_APPID_SCRIPT, Direction::Register,
                                         {{L"APPID", registration.appId}});
    if (SUCCEEDED(result)) result = processModuleScript(registration, IDR_CLASS_SCRIPT, Direction::Register, {});
    if (SUCCEEDED(result)) result = registerTypeLibrary(registration.module, registration.perUser);
    return result;
}

HRESULT unregisterModule(const ModuleRegistration& registration) {
    const SystemLocaleScope locale;
    const bool otherStays = otherBitnessRegistered(registration);
    HRESULT result = processModuleScript(registration, IDR_CLASS_SCRIPT, Direction::Unregister, {}, otherStays);
    if (SUCCEEDED(result)) result = unregisterTypeLibrary(registration.module, registration.perUser, otherStays);
    if (SUCCEEDED(result) && !otherStays) {
        result = processModuleScript(registration, IDR_APPID_SCRIPT, Direction::Unregister,
                                     {{L"APPID", registration.appId}});
    }
    return result;
}
