// The merged HKEY_CLASSES_ROOT: what a program registers per user under
// HKCU\Software\Classes is what every program then finds through HKCR.
// Expected on Windows: after the hook's per-user registration (as an
// administrator: a standard user's is refused, see windows_elevation_check)
// HKCR shows its class in each DLL's view and its ProgID, which
// HKLM\Software\Classes does not hold; after skin.exe /install (any user)
// HKCR shows the .sks association; both go again with the unregistration.
// Acts on the machine's real registry: refuses to run where either is
// registered already, and removes what it registered.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "common/ScopedWin.h"
#include "tests/hook/registration_keys.h"
#include "tests/support/ProcessRunner.h"
#include "tests/support/RegistrySandbox.h"
#include "tests/windows/HookRegistrations.h"
#include "tests/windows/KitEnvironment.h"

namespace {

using namespace windows_checks;
using testing_support::keyExists;
using testing_support::readString;

std::optional<std::wstring> classesRootServer(REGSAM view) {
    vontara::ScopedRegKey key;
    const std::wstring path = registration_keys::kClassKey + L"\\InprocServer32";
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_QUERY_VALUE | view, key.receive()) != ERROR_SUCCESS) {
        return std::nullopt;
    }
    return testing_support::readString(key.get(), L"", L"");
}

TEST(MergedClasses, PerUserHookClassIsVisibleThroughClassesRoot) {
    SKIP_WHERE_WINE_CANNOT_SHOW(WineLimit::MergedClasses);
    SKIP_UNLESS_FROM_KIT();
    SKIP_UNLESS_ROLE(Role::Administrator);
    SKIP_WHERE_ALREADY_REGISTERED(!machineKeysOfOurs().empty() || !userKeysOfOurs().empty(), "the hook");
    const std::vector<HookDll> dlls = hookDllsOfThisMachine();
    for (const HookDll& dll : dlls) {
        EXPECT_EQ(regsvr32(dll, L"/i:user /n"), 0u) << dll.label;
    }
    for (const HookDll& dll : dlls) {
        SCOPED_TRACE(dll.label);
        EXPECT_FALSE(classServer(HKEY_LOCAL_MACHINE, dll.view).has_value()) << "only the user's classes hold it";
        const std::optional<std::wstring> server = classesRootServer(dll.view);
        EXPECT_TRUE(server && samePath(*server, hookDllPath(dll))) << "HKCR shows the user's class in its view";
    }
    EXPECT_EQ(readString(HKEY_CLASSES_ROOT, L"Vontara.KemraWebHook.1\\CLSID", L""), registration_keys::kClassId);
    unregisterAll();
    for (const HookDll& dll : dlls) EXPECT_FALSE(classesRootServer(dll.view).has_value()) << dll.label;
    EXPECT_FALSE(keyExists(HKEY_CLASSES_ROOT, L"Vontara.KemraWebHook.1"));
}

TEST(MergedClasses, PerUserSkinAssociationIsVisibleThroughClassesRoot) {
    SKIP_WHERE_WINE_CANNOT_SHOW(WineLimit::MergedClasses);
    SKIP_UNLESS_FROM_KIT();
    const std::wstring extension = L"Software\\Classes\\.sks";
    const std::wstring progId = L"Software\\Classes\\Vontara.SkinFile";
    for (const HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
        SKIP_WHERE_ALREADY_REGISTERED(keyExists(root, extension) || keyExists(root, progId), "the .sks association");
    }
    const std::wstring skin = testing_support::quoted(testing_support::binPath(L"skin.exe"));
    ASSERT_EQ(testing_support::runProcess(skin + L" /install"), 0u);
    EXPECT_EQ(readString(HKEY_CLASSES_ROOT, L".sks", L""), L"Vontara.SkinFile");
    EXPECT_TRUE(keyExists(HKEY_CLASSES_ROOT, L"Vontara.SkinFile\\shell\\open\\command"));
    EXPECT_FALSE(keyExists(HKEY_LOCAL_MACHINE, extension)) << "written for this user alone";
    EXPECT_EQ(testing_support::runProcess(skin + L" /uninstall"), 0u);
    EXPECT_FALSE(keyExists(HKEY_CLASSES_ROOT, L".sks"));
    EXPECT_FALSE(keyExists(HKEY_CURRENT_USER, progId));
}

}  // namespace
