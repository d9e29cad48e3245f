// Both hook DLLs side by side in the win64 prefix, registered and unregistered
// by the platform's regsvr32 of each bitness (System32 for the 64-bit DLL,
// SysWOW64 for the 32-bit one) in both orders, per machine and per user, from
// the build's folder and from the system folders. After every step: a script
// host of each bitness creates the hook by its ProgID while that bitness's
// DLL is registered, the keys that both views share are there while either
// DLL is, the context-menu entry names the DLL registered last of those that
// stay, and the browser's DWebBrowserEvents2 key of both views is what it was
// before the first step. Uses the prefix's real registry and system folders
// (see LOCKS).
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/ProcessRunner.h"
#include "tests/support/RegistrySandbox.h"
#include "tests/support/ScratchFolder.h"
#include "common/VontaraClient.h"
#include "tests/hook/registration_keys.h"
#include "tests/hook/registration_tree.h"

namespace {

using namespace testing_support;
using namespace registration_keys;
using Lines = std::vector<std::wstring>;

enum class Bitness { x86, x64 };

struct Platform {
    const wchar_t* name;
    const wchar_t* systemFolder;  // where its regsvr32 and cscript are
    const wchar_t* dllName;
    const wchar_t* classesNode;  // where its view of the classes lies below Software\Classes
    const wchar_t* libraryPlatform;
};

const Platform& platform(Bitness bitness) {
    static const Platform x86{L"32-bit", L"C:\\windows\\syswow64\\", L"KemraWebHook32.dll", L"Wow6432Node\\", L"win32"};
    static const Platform x64{L"64-bit", L"C:\\windows\\system32\\", L"KemraWebHook64.dll", L"", L"win64"};
    return bitness == Bitness::x86 ? x86 : x64;
}

std::wstring deliveredPath(Bitness bitness) {
    return std::wstring(VONTARA_DELIVERY_DIR) + L"\\" + platform(bitness).dllName;
}

// Where the two DLLs lie, and the folders that regsvr32 is given them in.
struct Placement {
    const char* name;
    const wchar_t* folder[2];   // "" for the build's folder, where both are delivered
    const wchar_t* namedIn[2];  // the folder as regsvr32 is told it, where it differs

    std::wstring file(Bitness bitness) const {
        const int i = static_cast<int>(bitness);
        if (*folder[i] == L'\0') return deliveredPath(bitness);
        return std::wstring(folder[i]) + platform(bitness).dllName;
    }
    std::wstring named(Bitness bitness) const {
        const int i = static_cast<int>(bitness);
        if (namedIn[i] == nullptr) return file(bitness);
        return std::wstring(namedIn[i]) + platform(bitness).dllName;
    }
};

const Placement kDelivered{"both in the build's folder", {L"", L""}, {nullptr, nullptr}};
// As the 64-bit test process sees them: a 32-bit process that names System32
// is redirected to SysWOW64, so each bitness looks for the other's file
// where the other finds it.
const Placement kSystemFolders{"both in the system folders",
                               {L"C:\\windows\\syswow64\\", L"C:\\windows\\system32\\"},
                               {nullptr, nullptr}};
// The 32-bit regsvr32 told System32 loads the file from SysWOW64, and the
// loader names the module by the System32 path that its class key then holds.
const Placement kNamedThroughSystem32{"the 32-bit one named through System32",
                                      {L"C:\\windows\\syswow64\\", L"C:\\windows\\system32\\"},
                                      {L"C:\\windows\\system32\\", nullptr}};

DWORD regsvr32(const Placement& placement, Bitness bitness, const std::wstring& options) {
    return runProcess(quoted(std::wstring(platform(bitness).systemFolder) + L"regsvr32.exe") + L" /s " + options +
                      L" " + quoted(placement.named(bitness)));
}

// The placement's copies of the DLLs while it lives; leaves nothing
// registered from them.
class PlacedDlls {
public:
    explicit PlacedDlls(const Placement& placement) : placement_(placement) {
        for (const Bitness bitness : {Bitness::x86, Bitness::x64}) {
            if (*placement.folder[static_cast<int>(bitness)] == L'\0') continue;
            if (!CopyFileW(deliveredPath(bitness).c_str(), placement.file(bitness).c_str(), FALSE)) {
                ADD_FAILURE() << "cannot copy the DLL into the system folder: " << GetLastError();
            }
        }
    }
    ~PlacedDlls() {
        for (const Bitness bitness : {Bitness::x86, Bitness::x64}) {
            regsvr32(placement_, bitness, L"/u");
            regsvr32(placement_, bitness, L"/u /i:user /n");
            if (*placement_.folder[static_cast<int>(bitness)] != L'\0') DeleteFileW(placement_.file(bitness).c_str());
        }
    }
    PlacedDlls(const PlacedDlls&) = delete;
    PlacedDlls& operator=(const PlacedDlls&) = delete;

private:
    const Placement& placement_;
};

bool equalPaths(const std::wstring& a, const std::wstring& b) { return lstrcmpiW(a.c_str(), b.c_str()) == 0; }

// The client's hook switch on for the test, the old state back afterwards.
class HookSwitchOn {
public:
    HookSwitchOn() : saved_(readValue(HKEY_CURRENT_USER, vontara::kDownloadsKey, vontara::kWebHookEnableValue)) {
        writeDword(HKEY_CURRENT_USER, vontara::kDownloadsKey, vontara::kWebHookEnableValue, 1);
    }
    ~HookSwitchOn() {
        if (saved_) {
            writeValue(HKEY_CURRENT_USER, vontara::kDownloadsKey, vontara::kWebHookEnableValue, saved_->type,
                       saved_->data.data(), static_cast<DWORD>(saved_->data.size()));
            return;
        }
        vontara::ScopedRegKey key;
        if (RegOpenKeyExW(HKEY_CURRENT_USER, vontara::kDownloadsKey, 0, KEY_SET_VALUE, key.receive()) ==
            ERROR_SUCCESS) {
            RegDeleteValueW(key.get(), vontara::kWebHookEnableValue);
        }
    }
    HookSwitchOn(const HookSwitchOn&) = delete;
    HookSwitchOn& operator=(const HookSwitchOn&) = delete;

private:
    std::optional<RegValue> saved_;
};

// What the context-menu page does first: create the hook by its ProgID.
std::wstring writeCreationScript(const ScratchFolder& folder) {
    const std::wstring path = folder / L"create.js";
    writeFileBytes(path,
                   "try { new ActiveXObject(\"Vontara.KemraWebHook.1\"); } catch (e) { WScript.Quit(2); }\r\n"
                   "WScript.Quit(0);\r\n");
    return path;
}

struct Step {
    Bitness bitness;
    bool install;
};

struct Order {
    const char* name;
    std::vector<Step> steps;
};

const std::vector<Order>& orders() {
    static const std::vector<Order> all{
        {"32 then 64, 32 removed first",
         {{Bitness::x86, true}, {Bitness::x64, true}, {Bitness::x86, false}, {Bitness::x64, false}}},
        {"32 then 64, 64 removed first",
         {{Bitness::x86, true}, {Bitness::x64, true}, {Bitness::x64, false}, {Bitness::x86, false}}},
    };
    return all;
}

class Coexistence : public ::testing::Test {
protected:
    void SetUp() override {
        for (const REGSAM view : {KEY_WOW64_32KEY, KEY_WOW64_64KEY}) {
            browserEvents.push_back(registryTree(HKEY_CLASSES_ROOT, kBrowserEventsKey, view));
        }
    }
    void expectBrowserEventsUntouched() {
        EXPECT_EQ(registryTree(HKEY_CLASSES_ROOT, kBrowserEventsKey, KEY_WOW64_32KEY), browserEvents[0]);
        EXPECT_EQ(registryTree(HKEY_CLASSES_ROOT, kBrowserEventsKey, KEY_WOW64_64KEY), browserEvents[1]);
    }

    // Runs every order with the given regsvr32 options and checks the
    // registry (and, machine-wide, script activation) after each step.
    void runOrders(const Placement& placement, const std::wstring& installOptions, const std::wstring& removeOptions,
                   bool perUser) {
        SCOPED_TRACE(placement.name);
        const PlacedDlls dlls(placement);
        const HookSwitchOn hookSwitch;
        const ScratchFolder folder(L"coexistence");
        const std::wstring script = writeCreationScript(folder);
        const HKEY classesRoot = perUser ? HKEY_CURRENT_USER : HKEY_CLASSES_ROOT;
        bool userClassesHaveViews = true;
        const std::wstring classes = perUser ? L"Software\\Classes\\" : L"";

        for (const Order& order : orders()) {
            SCOPED_TRACE(order.name);
            bool registered[2] = {false, false};
            std::vector<Bitness> byAge;  // the registered DLLs, the last registered last
            for (const Step& step : order.steps) {
                const Platform& stepPlatform = platform(step.bitness);
                SCOPED_TRACE(std::wstring(step.install ? L"registered " : L"unregistered ") + stepPlatform.name);
                ASSERT_EQ(regsvr32(placement, step.bitness, step.install ? installOptions : removeOptions), 0u);
                registered[static_cast<int>(step.bitness)] = step.install;
                byAge.erase(std::remove(byAge.begin(), byAge.end(), step.bitness), byAge.end());
                if (step.install) byAge.push_back(step.bitness);
                const bool any = registered[0] || registered[1];
                std::optional<std::wstring> servers[2];

                expectBrowserEventsUntouched();
                // Wine keeps one set of the current user's classes for both views (64-bit
                // Windows has a Wow6432Node there too): both DLLs then write one class key,
                // and what stays after the first is unregistered cannot be per view.
                if (perUser && registered[0] && !registered[1] && step.install) {
                    userClassesHaveViews =
                        keyExists(HKEY_CURRENT_USER, L"Software\\Classes\\Wow6432Node\\" + kClassKey);
                }
                if (perUser && !userClassesHaveViews) continue;
                for (const Bitness bitness : {Bitness::x86, Bitness::x64}) {
                    const Platform& p = platform(bitness);
                    const bool on = registered[static_cast<int>(bitness)];
                    SCOPED_TRACE(p.name);
                    // Each view's class key names its own DLL: read by its documented place
                    // (the 32-bit view of the classes is their Wow6432Node).
                    std::optional<std::wstring>& server = servers[static_cast<int>(bitness)];
                    server = readString(perUser ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE,
                                        std::wstring(L"Software\\Classes\\") + p.classesNode + kClassKey +
                                            L"\\InprocServer32",
                                        L"");
                    // The DLL's own path: the loader may name it by either spelling.
                    EXPECT_EQ(server.has_value(), on);
                    if (on && server) {
                        EXPECT_TRUE(equalPaths(*server, placement.named(bitness)) ||
                                    equalPaths(*server, placement.file(bitness)))
                            << std::string(server->begin(), server->end());
                    }
                    // Wine registers "per-user" type libraries machine-wide.
                    EXPECT_EQ(keyExists(HKEY_CLASSES_ROOT, kLibraryKey + L"\\1.0\\0\\" + p.libraryPlatform) ||
                                  keyExists(classesRoot, classes + kLibraryKey + L"\\1.0\\0\\" + p.libraryPlatform),
                              on);
                    // Classes of the current user alone are invisible to Wine's COM. A
                    // class registered only in the other view is left alone: Wine then
                    // starts a surrogate process (dllhost.exe) that Windows would not.
                    if (!perUser && on) {
                        const std::wstring host = std::wstring(p.systemFolder) + L"cscript.exe";
                        EXPECT_EQ(runProcess(quoted(host) + L" //nologo " + quoted(script)), 0u);
                    }
                }
                // The keys that both views share stay while either DLL is registered.
                EXPECT_EQ(keyExists(classesRoot, classes + L"Vontara.KemraWebHook.1"), any);
                EXPECT_EQ(keyExists(classesRoot, classes + L"Vontara.KemraWebHook"), any);
                EXPECT_EQ(keyExists(classesRoot, classes + L"AppID\\" + kAppId), any);
                EXPECT_EQ(keyExists(HKEY_CLASSES_ROOT, kLibraryKey) || keyExists(classesRoot, classes + kLibraryKey),
                          any);
                EXPECT_EQ(readString(HKEY_CLASSES_ROOT, L"Interface\\{974BFF32-401C-45CD-B60D-764E6E34540D}\\TypeLib",
                                     L"")
                              .has_value(),
                          any);
                // The context-menu key names the DLL registered last of those that stay.
                const std::optional<std::wstring> menu = readString(HKEY_CURRENT_USER, kMenuKey, L"");
                if (!any) {
                    EXPECT_FALSE(menu.has_value());
                } else if (const std::optional<std::wstring>& server = servers[static_cast<int>(byAge.back())]) {
                    EXPECT_EQ(menu, L"res://" + *server + L"/3000");
                }
            }
        }
    }

    std::vector<Lines> browserEvents;
};

TEST_F(Coexistence, PerMachineInBothOrders) {
    ASSERT_FALSE(browserEvents[0].empty()) << "the prefix registers the browser's event interface (32-bit view)";
    ASSERT_FALSE(browserEvents[1].empty()) << "the prefix registers the browser's event interface (64-bit view)";
    for (const Placement* placement : {&kDelivered, &kSystemFolders, &kNamedThroughSystem32}) {
        runOrders(*placement, L"", L"/u", false);
    }
}

TEST_F(Coexistence, PerUserInBothOrders) { runOrders(kDelivered, L"/i:user /n", L"/u /i:user /n", true); }

// Machine-wide and per-user registrations of both bitnesses side by side,
// one of them unregistered: every registration that stays keeps the keys it
// shares with the one removed. Wine keeps one set of the current user's
// classes for both views, so a per-user registration of each bitness at once
// is left out.
enum class Scope { Machine, User };

struct Registered {
    Scope scope;
    Bitness bitness;
    const Placement* placement;

    std::wstring options(bool install) const {
        const std::wstring user = scope == Scope::User ? L"/i:user /n" : L"";
        return install ? user : user.empty() ? L"/u" : L"/u " + user;
    }
    bool named(const std::wstring& path) const {
        return equalPaths(path, placement->named(bitness)) || equalPaths(path, placement->file(bitness));
    }
};

struct ScopesCase {
    const char* label;
    std::vector<Registered> registered;  // in this order
    std::size_t removed;                 // the one then unregistered
    std::size_t menuNames;               // whose DLL the context-menu entry names afterwards
};

const Registered kMachine32{Scope::Machine, Bitness::x86, &kDelivered};
const Registered kMachine64{Scope::Machine, Bitness::x64, &kDelivered};
const Registered kUser32{Scope::User, Bitness::x86, &kDelivered};
const Registered kUser64{Scope::User, Bitness::x64, &kDelivered};
// The same bitness again, from another file: which DLL the menu names shows.
const Registered kMachine32InSystem{Scope::Machine, Bitness::x86, &kSystemFolders};
const Registered kMachine64InSystem{Scope::Machine, Bitness::x64, &kSystemFolders};

std::wstring browserHelperKey() {
    return L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Browser Helper Objects\\" + kClassId;
}

bool keyExistsInView(HKEY root, const std::wstring& path, REGSAM view) {
    vontara::ScopedRegKey key;
    return RegOpenKeyExW(root, path.c_str(), 0, KEY_QUERY_VALUE | view, key.receive()) == ERROR_SUCCESS;
}

REGSAM viewOf(Bitness bitness) { return bitness == Bitness::x86 ? KEY_WOW64_32KEY : KEY_WOW64_64KEY; }

HKEY scopeRoot(Scope scope) { return scope == Scope::Machine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER; }

TEST_F(Coexistence, UnregisteringOneScopeLeavesTheOthersTheirKeys) {
    const ScopesCase cases[] = {
        {"machine 32 and user 32, user removed", {kMachine32, kUser32}, 1, 0},
        {"user 32 and machine 32, machine removed", {kUser32, kMachine32}, 1, 0},
        {"machine 32 and user 64, machine removed", {kMachine32, kUser64}, 0, 1},
        {"machine 32 and user 64, user removed", {kMachine32, kUser64}, 1, 0},
        {"user 32 and machine 64, machine removed", {kUser32, kMachine64}, 1, 0},
        {"machine 64 and user 64, user removed", {kMachine64, kUser64}, 1, 0},
        {"three, the menu names the same file of the other scope", {kMachine64, kMachine32, kUser32}, 1, 2},
        {"three, the same bitness of the other scope comes first", {kUser32, kMachine64, kMachine32InSystem}, 2, 0},
        {"three, of the other bitness the machine's comes first", {kUser64, kMachine64InSystem, kMachine32}, 2, 1},
    };
    const HookSwitchOn hookSwitch;
    const ScratchFolder folder(L"scopes");
    const std::wstring script = writeCreationScript(folder);
    for (const ScopesCase& c : cases)
        [&] {
            SCOPED_TRACE(c.label);
            // Whatever a failed case left registered goes with these.
            const PlacedDlls delivered(kDelivered);
            std::optional<PlacedDlls> system;
            if (std::any_of(c.registered.begin(), c.registered.end(),
                            [](const Registered& r) { return r.placement == &kSystemFolders; })) {
                system.emplace(kSystemFolders);
            }
            for (const Registered& r : c.registered) {
                ASSERT_EQ(regsvr32(*r.placement, r.bitness, r.options(true)), 0u);
            }
            const Registered& removed = c.registered[c.removed];
            ASSERT_EQ(regsvr32(*removed.placement, removed.bitness, removed.options(false)), 0u);
            std::vector<Registered> staying = c.registered;
            staying.erase(staying.begin() + static_cast<std::ptrdiff_t>(c.removed));

            expectBrowserEventsUntouched();
            for (const Bitness bitness : {Bitness::x86, Bitness::x64}) {
                const Platform& p = platform(bitness);
                SCOPED_TRACE(p.name);
                const bool served = std::any_of(staying.begin(), staying.end(),
                                                [&](const Registered& r) { return r.bitness == bitness; });
                // The browser of this bitness still loads the hook while any registration of it stays.
                EXPECT_EQ(keyExistsInView(HKEY_LOCAL_MACHINE, browserHelperKey(), viewOf(bitness)), served);
                for (const Scope scope : {Scope::Machine, Scope::User}) {
                    const auto it = std::find_if(staying.begin(), staying.end(), [&](const Registered& r) {
                        return r.bitness == bitness && r.scope == scope;
                    });
                    const std::wstring classKey = L"Software\\Classes\\" + kClassKey + L"\\InprocServer32";
                    vontara::ScopedRegKey key;
                    std::optional<std::wstring> server;
                    if (RegOpenKeyExW(scopeRoot(scope), classKey.c_str(), 0, KEY_QUERY_VALUE | viewOf(bitness),
                                      key.receive()) == ERROR_SUCCESS) {
                        server = readString(key.get(), L"", L"");
                    }
                    if (it != staying.end()) {
                        EXPECT_TRUE(server && it->named(*server)) << (scope == Scope::User ? "per user" : "machine");
                    } else if (scope == removed.scope && bitness == removed.bitness) {
                        EXPECT_FALSE(server && removed.named(*server)) << "the removed one's class key";
                    }
                }
                // Script hosts create the hook where a machine-wide registration of their bitness stays.
                const bool machineWide = std::any_of(staying.begin(), staying.end(), [&](const Registered& r) {
                    return r.bitness == bitness && r.scope == Scope::Machine;
                });
                if (machineWide) {
                    const std::wstring host = std::wstring(p.systemFolder) + L"cscript.exe";
                    EXPECT_EQ(runProcess(quoted(host) + L" //nologo " + quoted(script)), 0u);
                }
            }
            // Each scope's ProgIDs and AppID stay while a registration of it does.
            for (const Scope scope : {Scope::Machine, Scope::User}) {
                const bool stays =
                    std::any_of(staying.begin(), staying.end(), [&](const Registered& r) { return r.scope == scope; });
                EXPECT_EQ(keyExists(scopeRoot(scope), L"Software\\Classes\\Vontara.KemraWebHook.1"), stays);
                EXPECT_EQ(keyExists(scopeRoot(scope), L"Software\\Classes\\AppID\\" + kAppId), stays);
            }
            const std::optional<std::wstring> menu = readString(HKEY_CURRENT_USER, kMenuKey, L"");
            const Registered& named = c.registered[c.menuNames];
            const std::wstring menuPath =
                menu && menu->size() > 11 ? menu->substr(6, menu->size() - 11) : std::wstring();  // res://...\/3000
            EXPECT_TRUE(menu && named.named(menuPath)) << (menu ? std::string(menu->begin(), menu->end()) : "none");

            // The rest unregistered, last registered first: nothing of ours is left.
            for (auto r = staying.rbegin(); r != staying.rend(); ++r) {
                EXPECT_EQ(regsvr32(*r->placement, r->bitness, r->options(false)), 0u);
            }
            for (const Bitness bitness : {Bitness::x86, Bitness::x64}) {
                EXPECT_FALSE(keyExistsInView(HKEY_LOCAL_MACHINE, browserHelperKey(), viewOf(bitness)));
            }
            for (const Scope scope : {Scope::Machine, Scope::User}) {
                EXPECT_FALSE(keyExists(scopeRoot(scope), L"Software\\Classes\\Vontara.KemraWebHook.1"));
                EXPECT_FALSE(keyExists(scopeRoot(scope), L"Software\\Classes\\AppID\\" + kAppId));
            }
            EXPECT_FALSE(keyExists(HKEY_CURRENT_USER, kMenuKey));
            expectBrowserEventsUntouched();
        }();
}

}  // namespace
