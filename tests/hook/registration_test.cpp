// The built DLL's DllRegisterServer, DllUnregisterServer and DllInstall,
// called in this process with every root key redirected to a sandbox: the
// full tree that registration writes, both directions, per-user mode, the
// rollback of a failed installation and the module path rules.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "common/ModulePath.h"
#include "tests/support/ProcessRunner.h"
#include "tests/support/RegistrySandbox.h"
#include "common/ScopedWin.h"
#include "tests/support/ScratchFolder.h"
#include "tests/hook/registration_keys.h"
#include "tests/hook/registration_tree.h"

namespace {

using namespace testing_support;
using namespace registration_keys;
using Lines = std::vector<std::wstring>;

const std::wstring kUserClasses = L"Software\\Classes\\";
// Machine-wide, the scripts' class keys go to HKLM\Software\Classes, never
// through the merged HKEY_CLASSES_ROOT. The sandbox redirects HKCR and HKLM to
// two different keys (where Windows and Wine show HKLM\Software\Classes as
// HKCR), so the root that a key lands under shows which way it was written.
const std::wstring kMachineClasses = L"Software\\Classes";

// A module path that fills the buffer: error 122 (ERROR_INSUFFICIENT_BUFFER) as an HRESULT.
constexpr HRESULT kPathBufferFull = static_cast<HRESULT>(0x8007007Au);

// The registration exports of one loaded copy of the DLL; every copy starts
// with per-user mode off.
class RegistrationExports {
public:
    explicit RegistrationExports(const std::wstring& path = binPath(kHookDllName))
        : module_(LoadLibraryW(path.c_str())) {
        if (!module_) {
            ADD_FAILURE() << "cannot load the hook DLL: " << GetLastError();
            return;
        }
        register_ =
            reinterpret_cast<Entry>(reinterpret_cast<void (*)()>(GetProcAddress(module_.get(), "DllRegisterServer")));
        unregister_ =
            reinterpret_cast<Entry>(reinterpret_cast<void (*)()>(GetProcAddress(module_.get(), "DllUnregisterServer")));
        install_ = reinterpret_cast<Install>(reinterpret_cast<void (*)()>(GetProcAddress(module_.get(), "DllInstall")));
        if (register_ == nullptr || unregister_ == nullptr || install_ == nullptr) ADD_FAILURE() << "missing exports";
    }

    bool valid() const { return register_ != nullptr && unregister_ != nullptr && install_ != nullptr; }
    HRESULT registerServer() const { return valid() ? register_() : E_UNEXPECTED; }
    HRESULT unregisterServer() const { return valid() ? unregister_() : E_UNEXPECTED; }
    HRESULT install(BOOL install, const wchar_t* commandLine) const {
        return valid() ? install_(install, commandLine) : E_UNEXPECTED;
    }

    std::wstring path() const {
        std::wstring path;
        EXPECT_EQ(vontara::getModulePath(module_.get(), path), static_cast<DWORD>(ERROR_SUCCESS));
        return path;
    }

private:
    using Entry = HRESULT(__stdcall*)();
    using Install = HRESULT(__stdcall*)(BOOL, const wchar_t*);
    vontara::ScopedLibrary module_;
    Entry register_ = nullptr;
    Entry unregister_ = nullptr;
    Install install_ = nullptr;
};

// What the two scripts write below the classes root (prefix "" per machine,
// "Software\Classes\" per user, where those two keys come on top).
Lines appIdLines(const std::wstring& p) {
    return {p + L"AppID",
            p + L"AppID\\" + kAppId,
            p + L"AppID\\" + kAppId + L" @ = s:KemraWebHook",
            p + L"AppID\\KemraWebHook32.dll",
            p + L"AppID\\KemraWebHook32.dll @AppID = s:" + kAppId,
            p + L"AppID\\KemraWebHook64.dll",
            p + L"AppID\\KemraWebHook64.dll @AppID = s:" + kAppId};
}

Lines classLines(const std::wstring& p, const std::wstring& module) {
    const std::wstring c = p + kClassKey;
    const std::wstring categories = c + L"\\Implemented Categories";
    return {p + L"Vontara.KemraWebHook.1",
            p + L"Vontara.KemraWebHook.1 @ = s:Vontara Web Download Hook",
            p + L"Vontara.KemraWebHook.1\\CLSID",
            p + L"Vontara.KemraWebHook.1\\CLSID @ = s:" + kClassId,
            p + L"Vontara.KemraWebHook",
            p + L"Vontara.KemraWebHook @ = s:Vontara Web Download Hook",
            p + L"Vontara.KemraWebHook\\CLSID",
            p + L"Vontara.KemraWebHook\\CLSID @ = s:" + kClassId,
            p + L"Vontara.KemraWebHook\\CurVer",
            p + L"Vontara.KemraWebHook\\CurVer @ = s:Vontara.KemraWebHook.1",
            p + L"CLSID",
            c,
            c + L" @ = s:Vontara Web Download Hook",
            c + L" @AppID = s:" + kAppId,
            c + L"\\ProgID",
            c + L"\\ProgID @ = s:Vontara.KemraWebHook.1",
            c + L"\\VersionIndependentProgID",
            c + L"\\VersionIndependentProgID @ = s:Vontara.KemraWebHook",
            c + L"\\Programmable",
            c + L"\\InprocServer32",
            c + L"\\InprocServer32 @ = s:" + module,
            c + L"\\InprocServer32 @ThreadingModel = s:Both",
            c + L"\\TypeLib",
            c + L"\\TypeLib @ = s:" + kLibraryId,
            categories,
            categories + L"\\{7DD95801-9882-11CF-9FA9-00AA006C42C4}",
            categories + L"\\{7DD95802-9882-11CF-9FA9-00AA006C42C4}",
            categories + L"\\{0DE86A58-2BAA-11CF-A229-00AA003D7352}"};
}

Lines browserHelperParents() {
    return {L"Software",
            L"Software\\Microsoft",
            L"Software\\Microsoft\\Windows",
            L"Software\\Microsoft\\Windows\\CurrentVersion",
            L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer",
            L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Browser Helper Objects"};
}

Lines menuParents() {
    return {L"Software", L"Software\\Microsoft", L"Software\\Microsoft\\Internet Explorer",
            L"Software\\Microsoft\\Internet Explorer\\MenuExt"};
}

Lines menuLines(const std::wstring& module) {
    Lines lines = menuParents();
    lines.push_back(kMenuKey);
    lines.push_back(kMenuKey + L" @ = s:res://" + module + L"/3000");
    lines.push_back(kMenuKey + L" @Contexts = d:34");
    return lines;
}

Lines join(std::initializer_list<Lines> parts) {
    Lines all;
    for (const Lines& part : parts) all.insert(all.end(), part.begin(), part.end());
    std::sort(all.begin(), all.end());
    all.erase(std::unique(all.begin(), all.end()), all.end());
    return all;
}

// Wine writes "Typelib", Windows "TypeLib".
bool isPlatformTypeLibraryKey(const std::wstring& line, const std::wstring& prefix) {
    for (const wchar_t* key : {L"Interface", L"TypeLib"}) {
        const std::wstring start = prefix + key;
        if (line.size() >= start.size() && _wcsnicmp(line.c_str(), start.c_str(), start.size()) == 0) return true;
    }
    return false;
}

// A tree (below root\path) without the keys that the platform's
// type-library functions own, which lie below `prefix`.
Lines scriptTree(HKEY root, const std::wstring& path, const std::wstring& prefix) {
    Lines lines = registryTree(root, path);
    lines.erase(std::remove_if(lines.begin(), lines.end(),
                               [&](const std::wstring& line) { return isPlatformTypeLibraryKey(line, prefix); }),
                lines.end());
    return lines;
}

Lines scriptTree(HKEY root, const std::wstring& path = L"") { return scriptTree(root, path, L""); }

Lines userScriptTree() { return scriptTree(HKEY_CURRENT_USER, L"", kUserClasses); }

// What the scripts wrote below HKLM\Software\Classes, and HKLM besides it.
Lines machineClassesTree() { return scriptTree(HKEY_LOCAL_MACHINE, kMachineClasses); }

Lines machineTreeBesidesClasses() {
    Lines lines = registryTree(HKEY_LOCAL_MACHINE);
    lines.erase(std::remove_if(lines.begin(), lines.end(),
                               [](const std::wstring& line) {
                                   return line.compare(0, kMachineClasses.size(), kMachineClasses) == 0;
                               }),
                lines.end());
    return lines;
}

struct WholeRegistry {
    Lines classesRoot, localMachine, currentUser;
    bool operator==(const WholeRegistry& other) const {
        return classesRoot == other.classesRoot && localMachine == other.localMachine &&
               currentUser == other.currentUser;
    }
};

WholeRegistry wholeRegistry() {
    return {registryTree(HKEY_CLASSES_ROOT), registryTree(HKEY_LOCAL_MACHINE), registryTree(HKEY_CURRENT_USER)};
}

class Registration : public ::testing::Test {
protected:
    RegistrySandbox sandbox;
    RegistrationExports hook;

    void expectMachineWideRegistration(const std::wstring& module) {
        EXPECT_EQ(machineClassesTree(), join({appIdLines(L""), classLines(L"", module)}));
        EXPECT_TRUE(scriptTree(HKEY_CLASSES_ROOT).empty());
        EXPECT_EQ(machineTreeBesidesClasses(), join({browserHelperParents(), {kBrowserHelperKey}}));
        EXPECT_EQ(registryTree(HKEY_CURRENT_USER), join({menuLines(module)}));
        EXPECT_EQ(readString(HKEY_CLASSES_ROOT, kLibraryPathKey, L""), module);
    }
};

TEST_F(Registration, WritesEveryKeyAndValueWithItsType) {
    ASSERT_EQ(hook.registerServer(), S_OK);
    expectMachineWideRegistration(hook.path());
    EXPECT_EQ(readDword(HKEY_CURRENT_USER, kMenuKey, L"Contexts"), 34u);
}

TEST_F(Registration, RegisteringTwiceGivesTheSameTree) {
    ASSERT_EQ(hook.registerServer(), S_OK);
    const WholeRegistry once = wholeRegistry();
    ASSERT_EQ(hook.registerServer(), S_OK);
    EXPECT_TRUE(wholeRegistry() == once);
    expectMachineWideRegistration(hook.path());
}

TEST_F(Registration, RebuildsTheForcedKeysWithoutStrays) {
    for (const std::wstring& key :
         {std::wstring(L"Vontara.KemraWebHook.1\\Stray"), std::wstring(L"Vontara.KemraWebHook\\Stray\\Deeper"),
          kClassKey + L"\\Stray", kClassKey + L"\\InprocServer32\\Stray"}) {
        createKey(HKEY_LOCAL_MACHINE, kMachineClasses + L"\\" + key);
    }
    writeString(HKEY_LOCAL_MACHINE, kMachineClasses + L"\\" + kClassKey, L"LocalizedString", L"stray value");
    createKey(HKEY_LOCAL_MACHINE, kBrowserHelperKey + L"\\Stray");
    writeDword(HKEY_CURRENT_USER, kMenuKey, L"Flags", 1);
    createKey(HKEY_CURRENT_USER, kMenuKey + L"\\Stray");

    ASSERT_EQ(hook.registerServer(), S_OK);
    expectMachineWideRegistration(hook.path());
}

TEST_F(Registration, CreatesMissingParentsAndUnregisteringLeavesThem) {
    ASSERT_EQ(hook.registerServer(), S_OK);
    ASSERT_EQ(hook.unregisterServer(), S_OK);
    EXPECT_EQ(machineClassesTree(), (Lines{L"AppID", L"CLSID"}));
    EXPECT_TRUE(scriptTree(HKEY_CLASSES_ROOT).empty());
    EXPECT_EQ(machineTreeBesidesClasses(), browserHelperParents());
    EXPECT_EQ(registryTree(HKEY_CURRENT_USER), join({menuParents()}));
    EXPECT_FALSE(keyExists(HKEY_CLASSES_ROOT, L"TypeLib\\" + kLibraryId));
}

TEST_F(Registration, UnregisteringKeepsAForeignCategoryAndItsParents) {
    ASSERT_EQ(hook.registerServer(), S_OK);
    const std::wstring foreign = kClassKey + L"\\Implemented Categories\\{40FC6ED5-2438-11CF-A3DB-080036F12502}";
    createKey(HKEY_LOCAL_MACHINE, kMachineClasses + L"\\" + foreign);

    EXPECT_EQ(hook.unregisterServer(), S_OK);
    // A key that stays keeps its default value; its named AppID value goes.
    EXPECT_EQ(machineClassesTree(),
              (Lines{L"AppID", L"CLSID", kClassKey, kClassKey + L" @ = s:Vontara Web Download Hook",
                     kClassKey + L"\\Implemented Categories", foreign}));
    EXPECT_EQ(machineTreeBesidesClasses(), browserHelperParents());
}

TEST_F(Registration, UnregisteringWithNothingRegisteredTouchesNothing) {
    // Both scripts skip every missing key; the platform refuses to unregister
    // a library that is not registered, and that result is returned.
    const HRESULT result = hook.unregisterServer();
    EXPECT_TRUE(FAILED(result)) << std::hex << result;
    EXPECT_TRUE(registryTree(HKEY_CLASSES_ROOT).empty());
    EXPECT_TRUE(registryTree(HKEY_LOCAL_MACHINE).empty());
    EXPECT_TRUE(registryTree(HKEY_CURRENT_USER).empty());
}

// After a per-user registration the user's classes hold our keys, and on
// Windows a write through HKEY_CLASSES_ROOT would land among them.
TEST_F(Registration, MachineWideKeysGoToTheMachinesClassesWhateverTheUserHas) {
    writeString(HKEY_CURRENT_USER, kUserClasses + L"Vontara.KemraWebHook.1\\CLSID", L"", kClassId);
    writeString(HKEY_CURRENT_USER, kUserClasses + kClassKey + L"\\InprocServer32", L"", L"C:\\per user\\hook.dll");
    writeString(HKEY_CURRENT_USER, kUserClasses + L"AppID\\" + kAppId, L"", L"KemraWebHook");
    const Lines userClasses = registryTree(HKEY_CURRENT_USER, kUserClasses);

    ASSERT_EQ(hook.registerServer(), S_OK);
    EXPECT_EQ(registryTree(HKEY_CURRENT_USER, kUserClasses), userClasses);
    EXPECT_EQ(machineClassesTree(), join({appIdLines(L""), classLines(L"", hook.path())}));
    EXPECT_TRUE(scriptTree(HKEY_CLASSES_ROOT).empty());

    ASSERT_EQ(hook.unregisterServer(), S_OK);
    EXPECT_EQ(registryTree(HKEY_CURRENT_USER, kUserClasses), userClasses);
    EXPECT_EQ(machineClassesTree(), (Lines{L"AppID", L"CLSID"}));
}

TEST_F(Registration, TheAppIdKeysGoOnlyAfterTheTypeLibrary) {
    ASSERT_EQ(hook.registerServer(), S_OK);
    deleteTree(HKEY_CLASSES_ROOT, L"TypeLib\\" + kLibraryId);  // someone removed it behind our back

    const HRESULT result = hook.unregisterServer();
    EXPECT_TRUE(FAILED(result)) << std::hex << result;
    // The class script ran, the failing type library stopped the AppID script.
    EXPECT_EQ(machineClassesTree(), join({appIdLines(L""), {L"CLSID"}}));
    EXPECT_EQ(machineTreeBesidesClasses(), browserHelperParents());
}

TEST_F(Registration, KeepsTheBrowsersEventInterfaceRegistration) {
    // As the browser's own library registers it.
    const std::wstring events = kBrowserEventsKey;
    writeString(HKEY_CLASSES_ROOT, events, L"", L"DWebBrowserEvents2");
    writeString(HKEY_CLASSES_ROOT, events + L"\\ProxyStubClsid", L"", L"{00020424-0000-0000-C000-000000000046}");
    writeString(HKEY_CLASSES_ROOT, events + L"\\ProxyStubClsid32", L"", L"{00020424-0000-0000-C000-000000000046}");
    writeString(HKEY_CLASSES_ROOT, events + L"\\TypeLib", L"", L"{EAB22AC0-30C1-11CF-A7EB-0000C05BAE0B}");
    writeString(HKEY_CLASSES_ROOT, events + L"\\TypeLib", L"Version", L"1.1");
    const Lines system = registryTree(HKEY_CLASSES_ROOT, events);
    ASSERT_EQ(system.size(), 8u);

    ASSERT_EQ(hook.registerServer(), S_OK);
    EXPECT_EQ(registryTree(HKEY_CLASSES_ROOT, events), system);
    // Our own interface is registered as usual.
    EXPECT_EQ(readString(HKEY_CLASSES_ROOT, L"Interface\\{974BFF32-401C-45CD-B60D-764E6E34540D}\\TypeLib", L""),
              kLibraryId);
    ASSERT_EQ(hook.unregisterServer(), S_OK);
    EXPECT_EQ(registryTree(HKEY_CLASSES_ROOT, events), system);
    EXPECT_FALSE(keyExists(HKEY_CLASSES_ROOT, L"Interface\\{974BFF32-401C-45CD-B60D-764E6E34540D}"));
}

// The browser's key where only volatile keys can be made below Interface
// (error 1021; Wine enforces no access rights, so this stands in for a key
// the caller may not write): once the platform's type-library call has
// changed or removed it, it cannot be put back, and the call that lost it
// says so, registration and removal alike.
TEST_F(Registration, ABrowserInterfaceKeyThatCannotBePutBackIsAFailure) {
    const std::wstring events = kBrowserEventsKey;
    const auto writeVolatileBrowserKey = [&] {
        createVolatileKey(HKEY_CLASSES_ROOT, L"Interface");
        createVolatileKey(HKEY_CLASSES_ROOT, events);
        writeString(HKEY_CLASSES_ROOT, events, L"", L"DWebBrowserEvents2");
        createVolatileKey(HKEY_CLASSES_ROOT, events + L"\\TypeLib");
        writeString(HKEY_CLASSES_ROOT, events + L"\\TypeLib", L"", L"{EAB22AC0-30C1-11CF-A7EB-0000C05BAE0B}");
    };
    const struct {
        const char* label;
        HRESULT (*call)(const RegistrationExports&);
        bool classKeyStays;
    } cases[] = {
        {"DllRegisterServer", [](const RegistrationExports& dll) { return dll.registerServer(); }, true},
        {"DllInstall, rolled back", [](const RegistrationExports& dll) { return dll.install(TRUE, nullptr); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        RegistrySandbox sandbox;
        RegistrationExports dll;
        writeVolatileBrowserKey();
        EXPECT_EQ(c.call(dll), kChildMustBeVolatileResult);
        EXPECT_EQ(keyExists(HKEY_LOCAL_MACHINE, kMachineClasses + L"\\" + kClassKey), c.classKeyStays);
    }
    // Removal: registered while the browser had no key there, which it then wrote.
    for (const bool perUser : {false, true}) {
        SCOPED_TRACE(perUser ? "DllInstall(FALSE, user)" : "DllUnregisterServer");
        RegistrySandbox sandbox;
        RegistrationExports dll;
        createVolatileKey(HKEY_CLASSES_ROOT, L"Interface");
        ASSERT_EQ(perUser ? dll.install(TRUE, L"user") : dll.registerServer(), S_OK);
        writeVolatileBrowserKey();
        const Lines browserKey = registryTree(HKEY_CLASSES_ROOT, events);
        EXPECT_EQ(perUser ? dll.install(FALSE, L"user") : dll.unregisterServer(), kChildMustBeVolatileResult);
        EXPECT_NE(registryTree(HKEY_CLASSES_ROOT, events), browserKey);
    }
}

TEST_F(Registration, WithoutABrowserRegistrationTheEventInterfaceIsOurs) {
    ASSERT_EQ(hook.registerServer(), S_OK);
    EXPECT_EQ(readString(HKEY_CLASSES_ROOT, kBrowserEventsKey + L"\\TypeLib", L""), kLibraryId);
    ASSERT_EQ(hook.unregisterServer(), S_OK);
    EXPECT_FALSE(keyExists(HKEY_CLASSES_ROOT, kBrowserEventsKey));
}

TEST_F(Registration, RestoresTheThreadLocaleAfterEveryCall) {
    const LCID german = MAKELCID(MAKELANGID(LANG_GERMAN, SUBLANG_GERMAN), SORT_DEFAULT);
    ASSERT_TRUE(SetThreadLocale(german));
    EXPECT_EQ(hook.registerServer(), S_OK);
    EXPECT_EQ(GetThreadLocale(), german);
    EXPECT_EQ(hook.unregisterServer(), S_OK);
    EXPECT_EQ(GetThreadLocale(), german);
    EXPECT_TRUE(FAILED(hook.unregisterServer()));  // nothing left to unregister
    EXPECT_EQ(GetThreadLocale(), german);
    EXPECT_EQ(hook.install(TRUE, L"user"), S_OK);
    EXPECT_EQ(GetThreadLocale(), german);
    EXPECT_EQ(hook.install(FALSE, L"user"), S_OK);
    EXPECT_EQ(GetThreadLocale(), german);
    SetThreadLocale(LOCALE_USER_DEFAULT);
}

TEST_F(Registration, PerUserModePutsOnlyTheHkcrBlocksUnderTheUsersClasses) {
    ASSERT_EQ(hook.install(TRUE, L"user"), S_OK);
    const std::wstring module = hook.path();
    EXPECT_TRUE(scriptTree(HKEY_CLASSES_ROOT).empty());
    EXPECT_EQ(registryTree(HKEY_LOCAL_MACHINE), join({browserHelperParents(), {kBrowserHelperKey}}));
    EXPECT_EQ(userScriptTree(), join({{L"Software", L"Software\\Classes"},
                                      appIdLines(kUserClasses),
                                      classLines(kUserClasses, module),
                                      menuLines(module)}));
    // Wine registers "per-user" type libraries machine-wide.
    const auto libraryPath = [](HKEY root, const std::wstring& prefix) {
        return readString(root, prefix + kLibraryPathKey, L"");
    };
    EXPECT_TRUE(libraryPath(HKEY_CURRENT_USER, kUserClasses) == module ||
                libraryPath(HKEY_CLASSES_ROOT, L"") == module);

    // The switch stays on for every later call of this loaded copy.
    ASSERT_EQ(hook.registerServer(), S_OK);
    EXPECT_TRUE(scriptTree(HKEY_CLASSES_ROOT).empty());

    ASSERT_EQ(hook.install(FALSE, L"user"), S_OK);
    EXPECT_TRUE(scriptTree(HKEY_CLASSES_ROOT).empty());
    EXPECT_EQ(registryTree(HKEY_LOCAL_MACHINE), browserHelperParents());
    EXPECT_EQ(userScriptTree(),
              join({{L"Software", L"Software\\Classes", L"Software\\Classes\\AppID", L"Software\\Classes\\CLSID"},
                    menuParents()}));
}

TEST(RegistrationCommandLine, OnlyTheWordUserSwitchesToPerUser) {
    const struct {
        const wchar_t* commandLine;
        bool perUser;
    } cases[] = {{L"user", true}, {L"USER", true}, {L"uSeR", true},  {L"user ", false}, {L"users", false},
                 {L"use", false}, {L"", false},    {nullptr, false}, {L"/user", false}, {L"user\0x", true}};
    for (const auto& c : cases) {
        const std::string label =
            c.commandLine == nullptr ? "null" : std::string(c.commandLine, c.commandLine + wcslen(c.commandLine));
        RegistrySandbox sandbox;
        RegistrationExports hook;
        ASSERT_EQ(hook.install(TRUE, c.commandLine), S_OK) << label;
        EXPECT_EQ(keyExists(HKEY_CURRENT_USER, kUserClasses + kClassKey), c.perUser) << label;
        EXPECT_EQ(keyExists(HKEY_LOCAL_MACHINE, kMachineClasses + L"\\" + kClassKey), !c.perUser) << label;
        EXPECT_TRUE(keyExists(HKEY_LOCAL_MACHINE, kBrowserHelperKey)) << label;
        EXPECT_TRUE(keyExists(HKEY_CURRENT_USER, kMenuKey)) << label;
        // Uninstalling goes through the same switch.
        ASSERT_EQ(hook.install(FALSE, c.commandLine), S_OK) << label;
        EXPECT_FALSE(keyExists(HKEY_CURRENT_USER, kUserClasses + kClassKey)) << label;
        EXPECT_FALSE(keyExists(HKEY_LOCAL_MACHINE, kMachineClasses + L"\\" + kClassKey)) << label;
    }
}

// Every key creation under HKLM fails with error 1021 (Wine enforces no
// access rights, so this stands in for a user who may not write HKLM).
class RegistrationWithoutLocalMachine : public ::testing::Test {
protected:
    RegistrySandbox sandbox{RegistrySandbox::Options{true}};
    RegistrationExports hook;
};

// Machine-wide, the class keys too lie under HKLM: nothing can be written.
TEST_F(RegistrationWithoutLocalMachine, MachineWideRegistrationStopsAtTheFirstKey) {
    EXPECT_EQ(hook.registerServer(), kChildMustBeVolatileResult);
    EXPECT_TRUE(registryTree(HKEY_CLASSES_ROOT).empty());
    EXPECT_TRUE(registryTree(HKEY_LOCAL_MACHINE).empty());
    EXPECT_TRUE(registryTree(HKEY_CURRENT_USER).empty());  // the menu block never ran
}

TEST_F(RegistrationWithoutLocalMachine, APerUserInstallationIsRolledBack) {
    const LCID german = MAKELCID(MAKELANGID(LANG_GERMAN, SUBLANG_GERMAN), SORT_DEFAULT);
    ASSERT_TRUE(SetThreadLocale(german));
    EXPECT_EQ(hook.install(TRUE, L"user"), kChildMustBeVolatileResult);
    EXPECT_EQ(GetThreadLocale(), german);
    SetThreadLocale(LOCALE_USER_DEFAULT);
    // The rollback removed the class and ProgID keys; its type-library step
    // failed (nothing was registered), so the AppID keys stay.
    EXPECT_TRUE(scriptTree(HKEY_CLASSES_ROOT).empty());
    EXPECT_TRUE(registryTree(HKEY_LOCAL_MACHINE).empty());
    EXPECT_EQ(userScriptTree(),
              join({{L"Software", L"Software\\Classes", kUserClasses + L"CLSID"}, appIdLines(kUserClasses)}));
}

// A copy of the DLL in a folder of the test's choice.
class CopiedHook {
public:
    CopiedHook(const std::wstring& folder) : path_(folder + L"\\" + kHookDllName) {
        CreateDirectoryW(folder.c_str(), nullptr);
        if (!CopyFileW(binPath(kHookDllName).c_str(), path_.c_str(), FALSE)) {
            ADD_FAILURE() << "cannot copy the DLL: " << GetLastError();
        }
    }
    const std::wstring& path() const { return path_; }

private:
    std::wstring path_;
};

TEST(RegistrationModulePath, ASingleQuoteIsKeptAsItIs) {
    ScratchFolder folder(L"it's");
    const CopiedHook copy(folder / L"Kemra's hook");
    ASSERT_NE(copy.path().find(L'\''), std::wstring::npos);
    RegistrySandbox sandbox;
    {
        RegistrationExports hook(copy.path());
        ASSERT_EQ(hook.registerServer(), S_OK);
        EXPECT_EQ(readString(HKEY_LOCAL_MACHINE, kMachineClasses + L"\\" + kClassKey + L"\\InprocServer32", L""),
                  copy.path());
        EXPECT_EQ(readString(HKEY_CURRENT_USER, kMenuKey, L""), L"res://" + copy.path() + L"/3000");
        EXPECT_EQ(machineClassesTree(), join({appIdLines(L""), classLines(L"", copy.path())}));
        ASSERT_EQ(hook.unregisterServer(), S_OK);
        EXPECT_FALSE(keyExists(HKEY_LOCAL_MACHINE, kMachineClasses + L"\\" + kClassKey));
        EXPECT_FALSE(keyExists(HKEY_CURRENT_USER, kMenuKey));
    }
}

// A copy whose full path has exactly `length` characters.
std::wstring pathOfLength(const ScratchFolder& folder, std::size_t length) {
    const std::wstring fileName = std::wstring(L"\\") + kHookDllName;
    const std::size_t padding = length - folder.path().size() - 1 - fileName.size();
    return folder / std::wstring(padding, L'p');
}

TEST(RegistrationModulePath, APathThatFillsTheBufferIsRefused) {
    ScratchFolder folder(L"long");
    const CopiedHook longest(pathOfLength(folder, 259));
    const CopiedHook tooLong(pathOfLength(folder, 260));
    ASSERT_EQ(longest.path().size(), 259u);
    ASSERT_EQ(tooLong.path().size(), 260u);
    RegistrySandbox sandbox;
    {
        RegistrationExports hook(tooLong.path());
        EXPECT_EQ(hook.registerServer(), kPathBufferFull);
        EXPECT_EQ(hook.unregisterServer(), kPathBufferFull);
        EXPECT_EQ(hook.install(TRUE, L"user"), kPathBufferFull);
        EXPECT_TRUE(registryTree(HKEY_CLASSES_ROOT).empty());
        EXPECT_TRUE(registryTree(HKEY_LOCAL_MACHINE).empty());
        EXPECT_TRUE(registryTree(HKEY_CURRENT_USER).empty());
    }
    {
        RegistrationExports hook(longest.path());
        ASSERT_EQ(hook.registerServer(), S_OK);
        EXPECT_EQ(readString(HKEY_LOCAL_MACHINE, kMachineClasses + L"\\" + kClassKey + L"\\InprocServer32", L""),
                  longest.path());
        ASSERT_EQ(hook.unregisterServer(), S_OK);
    }
}

// Machine-wide and per user side by side, of one bitness (the sandbox has
// one registry view; tests/hook/coexistence_test.cpp has both bitnesses):
// unregistering one scope leaves the other its browser-helper-object key and
// the context-menu entry, which names a DLL that stays.
TEST(RegistrationInTwoScopes, EachKeepsWhatItNeedsWhenTheOtherGoes) {
    enum Scope { Machine, User };
    const struct {
        const char* label;
        bool copyFor[2];  // the scope's DLL is a copy, not the built one
        Scope first;      // registered first
        Scope removed;    // unregistered first
        Scope menuNames;  // whose DLL the context-menu entry names then
    } cases[] = {
        // One loaded copy: per-user mode, once set, stays on, so the machine's goes last.
        {"one file, per user removed", {false, false}, Machine, User, Machine},
        {"two files, per user removed while the menu names it", {false, true}, Machine, User, Machine},
        {"two files, machine removed while the menu names it", {true, false}, User, Machine, User},
        {"two files, machine removed while the menu names the user's", {false, true}, Machine, Machine, User},
        {"two files, per user removed while the menu names the machine's", {true, false}, User, User, Machine},
    };
    // A failed assertion ends its case only.
    for (const auto& c : cases)
        [&] {
            SCOPED_TRACE(c.label);
            const ScratchFolder folder(L"scopes");
            const CopiedHook copy(folder / L"copy");
            RegistrySandbox sandbox;
            const std::wstring file[2] = {c.copyFor[Machine] ? copy.path() : binPath(kHookDllName),
                                          c.copyFor[User] ? copy.path() : binPath(kHookDllName)};
            RegistrationExports dll[2] = {RegistrationExports(file[Machine]), RegistrationExports(file[User])};
            const auto registerIn = [&](Scope scope) {
                return scope == Machine ? dll[Machine].registerServer() : dll[User].install(TRUE, L"user");
            };
            const auto unregisterIn = [&](Scope scope) {
                return scope == Machine ? dll[Machine].unregisterServer() : dll[User].install(FALSE, L"user");
            };
            const Scope second = c.first == Machine ? User : Machine;
            ASSERT_EQ(registerIn(c.first), S_OK);
            ASSERT_EQ(registerIn(second), S_OK);
            const Scope kept = c.removed == Machine ? User : Machine;
            const Lines machineClasses = machineClassesTree();
            const Lines userClasses = scriptTree(HKEY_CURRENT_USER, kUserClasses, L"");

            ASSERT_EQ(unregisterIn(c.removed), S_OK);
            EXPECT_TRUE(keyExists(HKEY_LOCAL_MACHINE, kBrowserHelperKey));
            EXPECT_EQ(readString(HKEY_CURRENT_USER, kMenuKey, L""), L"res://" + file[c.menuNames] + L"/3000");
            EXPECT_EQ(readDword(HKEY_CURRENT_USER, kMenuKey, L"Contexts"), 34u);
            // The scope that stays has all of its keys; the other none of its own.
            if (kept == Machine) {
                EXPECT_EQ(machineClassesTree(), machineClasses);
                EXPECT_EQ(scriptTree(HKEY_CURRENT_USER, kUserClasses, L""), (Lines{L"AppID", L"CLSID"}));
            } else {
                EXPECT_EQ(scriptTree(HKEY_CURRENT_USER, kUserClasses, L""), userClasses);
                EXPECT_EQ(machineClassesTree(), (Lines{L"AppID", L"CLSID"}));
            }
            // The type library stays registered for the scope that stays: Wine
            // registers "per-user" type libraries machine-wide, so it may be either.
            EXPECT_TRUE(keyExists(HKEY_CLASSES_ROOT, kLibraryPathKey) ||
                        keyExists(HKEY_CURRENT_USER, kUserClasses + kLibraryPathKey));

            // Once the other goes too, nothing of ours is left; with one loaded
            // copy the machine's registration cannot be removed again here.
            if (file[Machine] == file[User]) return;
            ASSERT_EQ(unregisterIn(kept), S_OK);
            EXPECT_TRUE(scriptTree(HKEY_CLASSES_ROOT).empty());
            EXPECT_FALSE(keyExists(HKEY_CLASSES_ROOT, kLibraryKey));
            EXPECT_EQ(machineClassesTree(), (Lines{L"AppID", L"CLSID"}));
            EXPECT_EQ(machineTreeBesidesClasses(), browserHelperParents());
            EXPECT_EQ(userScriptTree(), join({{L"Software", L"Software\\Classes", L"Software\\Classes\\AppID",
                                               L"Software\\Classes\\CLSID"},
                                              menuParents()}));
        }();
}

// The first bytes of a module file of one bitness: enough for its header.
std::string imageOfBitness(bool sixtyFourBit) {
    std::string head(0x200, '\0');
    head[0] = 'M';
    head[1] = 'Z';
    head[0x3C] = static_cast<char>(0x80);
    head.replace(0x80, 4, std::string("PE\0\0", 4));
    head[0x80 + 24] = 0x0B;
    head[0x80 + 25] = sixtyFourBit ? 0x02 : 0x01;
    return head;
}

// A per-user class key of ours counts as a registration that stays only
// while it names a module file of its view's bitness. The sandbox's user
// classes are one key for both views (as Wine's are): a DLL of the other
// bitness there is the other view's registration where the process has one,
// which keeps the menu but not this view's helper-object key.
TEST(RegistrationInTwoScopes, OnlyAnExistingDllOfItsBitnessCounts) {
    const bool sixtyFourBit = sizeof(void*) == 8;
    BOOL wow64 = FALSE;
    const bool otherViewExists = sixtyFourBit || (IsWow64Process(GetCurrentProcess(), &wow64) && wow64);
    const struct {
        const char* label;
        const char* content;  // nullptr: no file; "": a folder
        std::string bytes;
        bool keepsHelperObject;
        bool keepsMenu;
    } cases[] = {
        {"a DLL of this bitness", "image", imageOfBitness(sixtyFourBit), true, true},
        {"a DLL of the other bitness", "image", imageOfBitness(!sixtyFourBit), false, otherViewExists},
        {"no file", nullptr, "", false, false},
        {"a folder", "", "", false, false},
        {"a text file", "text", "not a module\r\n", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const ScratchFolder folder(L"stays");
        const std::wstring other = folder / L"other.dll";
        if (c.content != nullptr && *c.content == '\0') {
            CreateDirectoryW(other.c_str(), nullptr);
        } else if (c.content != nullptr) {
            writeFileBytes(other, c.bytes);
        }
        RegistrySandbox sandbox;
        RegistrationExports hook;
        ASSERT_EQ(hook.registerServer(), S_OK);
        writeString(HKEY_CURRENT_USER, kUserClasses + kClassKey + L"\\InprocServer32", L"", other);
        ASSERT_EQ(hook.unregisterServer(), S_OK);
        EXPECT_EQ(keyExists(HKEY_LOCAL_MACHINE, kBrowserHelperKey), c.keepsHelperObject);
        EXPECT_EQ(readString(HKEY_CURRENT_USER, kMenuKey, L""),
                  c.keepsMenu ? std::optional<std::wstring>(L"res://" + other + L"/3000") : std::nullopt);
        EXPECT_FALSE(keyExists(HKEY_LOCAL_MACHINE, kMachineClasses + L"\\" + kClassKey));
    }
}

}  // namespace
