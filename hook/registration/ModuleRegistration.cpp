#include "hook/registration/ModuleRegistration.h"

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/DoubledCharacter.h"
#include "common/ModulePath.h"
#include "common/RegistryKey.h"
#include "hook/registration/PerViewKeys.h"
#include "hook/registration/Registrar.h"
#include "hook/registration/RegistryViews.h"
#include "common/ScopedWin.h"
#include "common/TextConversion.h"
#include "hook/registration/TypeLibRegistration.h"
#include "hook/registration/UnregistrationPlan.h"
#include "hook/res/resource.h"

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

// Opens HKLM\Software\Classes, where the scripts' HKCR blocks go machine-wide.
// HKEY_CLASSES_ROOT is no place for them: it merges the current user's
// classes over the machine's, and a write through it lands in
// HKCU\Software\Classes wherever the key exists there already ("Merged View
// of HKEY_CLASSES_ROOT"), so an earlier per-user registration would take the
// ProgIDs and AppID of a machine-wide one (which an elevated process then
// ignores). Registering opens it for writing, else for reading (a caller who
// may not write it then fails at the first key, with the platform's error).
LONG openMachineClasses(Direction direction, vontara::RegistryKey& key) {
    constexpr wchar_t kClasses[] = L"Software\\Classes";
    if (direction == Direction::Unregister) return key.open(HKEY_LOCAL_MACHINE, kClasses, KEY_QUERY_VALUE);
    const LONG created = key.create(HKEY_LOCAL_MACHINE, kClasses, KEY_CREATE_SUB_KEY | KEY_SET_VALUE | KEY_QUERY_VALUE);
    if (created == ERROR_SUCCESS) return ERROR_SUCCESS;
    return key.open(HKEY_LOCAL_MACHINE, kClasses, KEY_QUERY_VALUE) == ERROR_SUCCESS ? ERROR_SUCCESS : created;
}

// The roots that one registration or unregistration runs its scripts under.
// Per user, the HKCR blocks have become HKCU\Software\Classes blocks (the
// per-user rewrite), so the classes root is not opened at all. Wine merges no
// per-user classes; its tests tell the two roots apart by redirecting HKCR and
// HKLM to different keys.
class ScriptRoots {
public:
    ScriptRoots(bool perUser, Direction direction) : perUser_(perUser) {
        if (perUser) return;
        const LONG error = openMachineClasses(direction, machineClasses_);
        // Unregistering where the key is missing: nothing of the HKCR blocks is there.
        if (error == ERROR_FILE_NOT_FOUND && direction == Direction::Unregister) {
            classesMissing_ = true;
        } else if (error != ERROR_SUCCESS) {
            result_ = HRESULT_FROM_WIN32(error);
        }
        keys_.classesRoot = machineClasses_.get();
    }

    HRESULT result() const { return result_; }
    bool perUser() const { return perUser_; }
    const registrar::RootKeys& keys() const { return keys_; }

    // The script without the blocks whose root is known to hold nothing.
    registrar::Script present(registrar::Script script) const {
        if (!classesMissing_) return script;
        registrar::Script kept;
        for (registrar::ScriptBlock& block : script) {
            if (block.root != registrar::RootKey::ClassesRoot) kept.push_back(std::move(block));
        }
        return kept;
    }

private:
    bool perUser_;
    vontara::RegistryKey machineClasses_;
    registrar::RootKeys keys_;
    bool classesMissing_ = false;
    HRESULT result_ = S_OK;
};

// The script `id` of the module file at `path`, cut down to the key groups
// given, with %MODULE% standing for `module` (the file's own path unless
// the keys are written for another DLL) and %APPID% and %CLSID% for the
// registration's identities.
HRESULT prepareModuleScript(const ModuleRegistration& registration, const std::wstring& path,
                            const std::wstring& module, const ScriptRoots& roots, WORD id,
                            std::vector<Replacement> replacements, unsigned groups, registrar::Script& script) {
    // After the caller's own: looked up case-insensitively, the first match wins.
    // Script texts are single-quoted: a quote in the path must be doubled.
    const std::wstring quotedPath = vontara::withDoubled(module, L'\'');
    replacements.push_back({L"APPID", registration.appId});
    replacements.push_back({L"CLSID", registration.classId});
    replacements.push_back({L"Module", quotedPath});
    replacements.push_back({L"Module_Raw", quotedPath});

    std::wstring text;
    const HRESULT result = loadScript(path, id, text);
    if (FAILED(result)) return result;
    registrar::Script whole;
    const registrar::Result prepared = registrar::prepareScript(text, replacements, roots.perUser(), whole);
    if (prepared != registrar::kOk) return prepared;
    script = roots.present(registrar::scriptPart(whole, groups));
    return S_OK;
}

constexpr unsigned kAllKeys =
    registrar::kClassKeys | registrar::kScopeSharedKeys | registrar::kMachineViewKeys | registrar::kCommonKeys;

// `path` is the module's own: the file the scripts come from.
HRESULT processModuleScript(const ModuleRegistration& registration, const std::wstring& path, const ScriptRoots& roots,
                            WORD id, Direction direction, std::vector<Replacement> replacements,
                            unsigned groups = kAllKeys, const std::wstring* module = nullptr) {
    if (FAILED(roots.result())) return roots.result();
    registrar::Script script;
    const HRESULT result = prepareModuleScript(registration, path, module != nullptr ? *module : path, roots, id,
                                               std::move(replacements), groups, script);
    if (FAILED(result)) return result;
    return registrar::runScript(script, direction, roots.keys(), roots.perUser());
}

// Whether the context-menu entry (the class script's keys that every
// registration shares) is the one that `module` would write.
bool menuEntryNames(const ModuleRegistration& registration, const std::wstring& path, const ScriptRoots& roots,
                    const std::wstring& module) {
    registrar::Script script;
    if (FAILED(prepareModuleScript(registration, path, module, roots, IDR_CLASS_SCRIPT, {}, registrar::kCommonKeys,
                                   script))) {
        return false;
    }
    return registrar::holdsDefaultValues(script, roots.keys());
}

}  // namespace

HRESULT registerModule(const ModuleRegistration& registration) {
    const SystemLocaleScope locale;
    std::wstring path;
    const DWORD error = vontara::getModulePath(registration.module, path);
    if (error != ERROR_SUCCESS) return HRESULT_FROM_WIN32(error);
    const ScriptRoots roots(registration.perUser, Direction::Register);
    HRESULT result = processModuleScript(registration, path, roots, IDR_APPID_SCRIPT, Direction::Register,
                                         {{L"APPID", registration.appId}});
    if (SUCCEEDED(result)) {
        result = processModuleScript(registration, path, roots, IDR_CLASS_SCRIPT, Direction::Register, {});
    }
    if (SUCCEEDED(result)) result = registerTypeLibrary(registration.module, registration.perUser);
    return result;
}

HRESULT unregisterModule(const ModuleRegistration& registration) {
    const SystemLocaleScope locale;
    std::wstring path;
    const DWORD error = vontara::getModulePath(registration.module, path);
    if (error != ERROR_SUCCESS) return HRESULT_FROM_WIN32(error);
    const ScriptRoots roots(registration.perUser, Direction::Unregister);
    if (FAILED(roots.result())) return roots.result();

    // Every other registration of our class, in either scope and either view.
    const std::vector<OtherRegistration> others = otherRegistrations(registration.classId, path, registration.perUser);
    std::vector<registrar::RemainingRegistration> remaining;
    bool sameBitnessStays = false;
    for (const OtherRegistration& other : others) {
        const bool named = menuEntryNames(registration, path, roots, other.module);
        remaining.push_back({other.perUser, other.otherBitness, named});
        sameBitnessStays = sameBitnessStays || !other.otherBitness;
    }
    const bool oneLibrary = sameBitnessStays && !typeLibraryRegisteredPerUser(registration.module);
    const registrar::UnregistrationPlan plan =
        registrar::planUnregistration(registration.perUser, remaining, oneLibrary);

    HRESULT result =
        processModuleScript(registration, path, roots, IDR_CLASS_SCRIPT, Direction::Unregister, {}, plan.removedKeys);
    // Keys written again for a DLL that stays, with the roots of registering.
    std::optional<ScriptRoots> writing;
    if (plan.rewriteScopeShared || plan.menu == registrar::MenuEntry::Repoint) {
        writing.emplace(registration.perUser, Direction::Register);
    }
    if (SUCCEEDED(result) && plan.rewriteScopeShared) {
        // The ProgIDs, for this scope's other bitness.
        for (const OtherRegistration& other : others) {
            if (other.perUser != registration.perUser) continue;
            result = processModuleScript(registration, path, *writing, IDR_CLASS_SCRIPT, Direction::Register, {},
                                         registrar::kScopeSharedKeys, &other.module);
            break;
        }
    }
    if (SUCCEEDED(result) && plan.menu == registrar::MenuEntry::Repoint) {
        // The context-menu entry, for the DLL that the plan chose.
        result = processModuleScript(registration, path, *writing, IDR_CLASS_SCRIPT, Direction::Register, {},
                                     registrar::kCommonKeys, &others[plan.menuTarget].module);
    }
    if (SUCCEEDED(result) && plan.unregisterTypeLibrary) {
        result = unregisterTypeLibrary(registration.module, registration.perUser, plan.keepSharedInterfaceKeys);
    }
    if (SUCCEEDED(result) && plan.removeAppId) {
        result = processModuleScript(registration, path, roots, IDR_APPID_SCRIPT, Direction::Unregister,
                                     {{L"APPID", registration.appId}});
    }
    return result;
}
