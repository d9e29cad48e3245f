// Registration of both hook DLLs as the kit's two runs do it, as a standard
// user and as an administrator, with the machine's own regsvr32 of each
// bitness. Expected on Windows:
// - the check's token says what the runner says (VONTARA_KIT_ELEVATED);
// - as a standard user, machine-wide registration ends with E_ACCESSDENIED
//   (0x80070005; regsvr32 exits 5) and nothing is half-written; per-user
//   registration is refused the same way, because the browser-helper-object
//   entry that Internet Explorer reads lives under HKEY_LOCAL_MACHINE (see
//   the README), and also leaves nothing; per-user unregistration succeeds
//   and leaves HKEY_LOCAL_MACHINE alone;
// - as an administrator, machine-wide registration lands under
//   HKLM\Software\Classes in each DLL's own view (the 32-bit one in
//   Wow6432Node on 64-bit Windows), per-user registration puts the classes
//   under HKCU\Software\Classes and none of them under HKLM, and
//   unregistering removes all of it.
// Acts on the machine's real registry: it refuses to run where the hook is
// registered already, and unregisters everything it registered.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "tests/hook/registration_keys.h"
#include "tests/windows/HookRegistrations.h"
#include "tests/windows/KitEnvironment.h"

namespace {

using namespace windows_checks;
using Keys = std::vector<std::wstring>;

constexpr HRESULT kAccessDenied = static_cast<HRESULT>(0x80070005u);

TEST(ElevationState, TheTokenSaysWhatTheRunnerSays) {
    const bool elevated = tokenIsElevated();
    RecordProperty("elevated", elevated ? "yes" : "no");
    std::printf("this check runs %s (token %s)\n", roleName(role()), elevated ? "elevated" : "not elevated");
    const std::optional<bool> runner = runnerSaysElevated();
    if (!runner) GTEST_SKIP() << "VONTARA_KIT_ELEVATED is not set: run from the kit's run-tests.cmd";
    // Wine's token need not match how its cmd answers the runner's question;
    // Wine grants everything either way.
    if (runsOnWine()) GTEST_SKIP() << "Wine cannot show: " << wineLimitReason(WineLimit::AccessRights);
    EXPECT_EQ(*runner, elevated);
}

class Elevation : public ::testing::Test {
protected:
    void SetUp() override {
        SKIP_UNLESS_FROM_KIT();
        SKIP_WHERE_ALREADY_REGISTERED(!machineKeysOfOurs().empty() || !userKeysOfOurs().empty(), "the hook");
        armed_ = true;
    }
    void TearDown() override {
        if (armed_) unregisterAll();
    }

private:
    bool armed_ = false;
};

TEST_F(Elevation, AsAStandardUserMachineWideRegistrationIsRefusedWhole) {
    SKIP_WHERE_WINE_CANNOT_SHOW(WineLimit::AccessRights);
    SKIP_UNLESS_ROLE(Role::StandardUser);
    // The 32-bit DLL's own answer; regsvr32 only says that the entry failed.
    EXPECT_EQ(callRegistration(true, false), kAccessDenied);
    EXPECT_EQ(machineKeysOfOurs(), Keys());
    EXPECT_EQ(userKeysOfOurs(), Keys());
    for (const HookDll& dll : hookDllsOfThisMachine()) {
        SCOPED_TRACE(dll.label);
        EXPECT_EQ(regsvr32(dll, L""), kRegsvr32EntryFailed);
        EXPECT_EQ(machineKeysOfOurs(), Keys()) << "nothing half-written";
        EXPECT_EQ(userKeysOfOurs(), Keys());
    }
}

TEST_F(Elevation, AsAStandardUserPerUserRegistrationLeavesNothingAndRemovalSucceeds) {
    SKIP_WHERE_WINE_CANNOT_SHOW(WineLimit::AccessRights);
    SKIP_UNLESS_ROLE(Role::StandardUser);
    // The browser-helper-object entry is machine-wide even for a per-user
    // registration, and no machine-wide registration made it before.
    EXPECT_EQ(callRegistration(true, true), kAccessDenied);
    EXPECT_EQ(userKeysOfOurs(), Keys()) << "undone whole";
    EXPECT_EQ(machineKeysOfOurs(), Keys());
    EXPECT_EQ(callRegistration(false, true), S_OK);
    for (const HookDll& dll : hookDllsOfThisMachine()) {
        SCOPED_TRACE(dll.label);
        EXPECT_EQ(regsvr32(dll, L"/i:user /n"), kRegsvr32EntryFailed);
        EXPECT_EQ(userKeysOfOurs(), Keys());
        EXPECT_EQ(regsvr32(dll, L"/u /i:user /n"), 0u);
        EXPECT_EQ(machineKeysOfOurs(), Keys()) << "HKEY_LOCAL_MACHINE left alone";
    }
}

TEST_F(Elevation, AsAnAdministratorMachineWideRegistrationLandsInBothViews) {
    SKIP_UNLESS_ROLE(Role::Administrator);
    const std::vector<HookDll> dlls = hookDllsOfThisMachine();
    for (const HookDll& dll : dlls) ASSERT_EQ(regsvr32(dll, L""), 0u) << dll.label;
    for (const HookDll& dll : dlls) {
        SCOPED_TRACE(dll.label);
        const std::optional<std::wstring> server = classServer(HKEY_LOCAL_MACHINE, dll.view);
        ASSERT_TRUE(server.has_value()) << "no class key under HKLM\\Software\\Classes in its view";
        EXPECT_TRUE(samePath(*server, hookDllPath(dll))) << std::string(server->begin(), server->end());
        EXPECT_TRUE(keyExistsInView(HKEY_LOCAL_MACHINE, registration_keys::kBrowserHelperKey, dll.view));
        EXPECT_FALSE(classServer(HKEY_CURRENT_USER, dll.view).has_value()) << "nothing of the user's";
    }
    for (const HookDll& dll : dlls) EXPECT_EQ(regsvr32(dll, L"/u"), 0u) << dll.label;
    EXPECT_EQ(machineKeysOfOurs(), Keys());
    EXPECT_EQ(userKeysOfOurs(), Keys());
}

// Registers each DLL per user, checking its class key at once (Wine keeps
// one set of the current user's classes for both views, where the second
// DLL then writes the same key).
void registerPerUser(const std::vector<HookDll>& dlls) {
    for (const HookDll& dll : dlls) {
        SCOPED_TRACE(dll.label);
        ASSERT_EQ(regsvr32(dll, L"/i:user /n"), 0u);
        const std::optional<std::wstring> server = classServer(HKEY_CURRENT_USER, dll.view);
        ASSERT_TRUE(server.has_value()) << "no class key under HKCU\\Software\\Classes in its view";
        EXPECT_TRUE(samePath(*server, hookDllPath(dll))) << std::string(server->begin(), server->end());
    }
}

TEST_F(Elevation, AsAnAdministratorPerUserRegistrationLeavesTheMachinesClassesAlone) {
    SKIP_UNLESS_ROLE(Role::Administrator);
    const std::vector<HookDll> dlls = hookDllsOfThisMachine();
    registerPerUser(dlls);
    const std::wstring classes = L"Software\\Classes\\";
    for (const HookDll& dll : dlls) {
        SCOPED_TRACE(dll.label);
        EXPECT_FALSE(classServer(HKEY_LOCAL_MACHINE, dll.view).has_value());
        for (const std::wstring& key :
             {classes + registration_keys::kClassKey, classes + L"Vontara.KemraWebHook.1",
              classes + L"Vontara.KemraWebHook", classes + L"AppID\\" + registration_keys::kAppId}) {
            EXPECT_FALSE(keyExistsInView(HKEY_LOCAL_MACHINE, key, dll.view)) << std::string(key.begin(), key.end());
        }
    }
    for (const HookDll& dll : dlls) EXPECT_EQ(regsvr32(dll, L"/u /i:user /n"), 0u) << dll.label;
    EXPECT_EQ(userKeysOfOurs(), Keys());
    EXPECT_EQ(machineKeysOfOurs(), Keys());
}

TEST_F(Elevation, PerUserTypeLibraryStaysWithTheUser) {
    SKIP_WHERE_WINE_CANNOT_SHOW(WineLimit::PerUserTypeLibrary);
    SKIP_UNLESS_ROLE(Role::Administrator);
    const std::vector<HookDll> dlls = hookDllsOfThisMachine();
    registerPerUser(dlls);
    const std::wstring library = L"Software\\Classes\\" + registration_keys::kLibraryKey;
    for (const HookDll& dll : dlls) {
        SCOPED_TRACE(dll.label);
        EXPECT_TRUE(keyExistsInView(HKEY_CURRENT_USER, library, dll.view));
        EXPECT_FALSE(keyExistsInView(HKEY_LOCAL_MACHINE, library, dll.view));
    }
    for (const HookDll& dll : dlls) EXPECT_EQ(regsvr32(dll, L"/u /i:user /n"), 0u) << dll.label;
    EXPECT_EQ(userKeysOfOurs(), Keys());
}

}  // namespace
