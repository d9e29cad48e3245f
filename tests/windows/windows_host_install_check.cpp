// KemraBridge.exe's installation for the browsers, read as the browsers read
// it: each browser's key names a manifest file whose "path" is the host.
// Expected on Windows:
// - /install (any user) writes both manifests into
//   %LOCALAPPDATA%\Vontara\KemraBridge and names them under
//   HKCU\Software\<browser>\NativeMessagingHosts\vontara.kemra_bridge for
//   Google\Chrome, Chromium, Microsoft\Edge and Mozilla, seen alike in both
//   registry views; /uninstall removes keys and files;
// - /installmachine, as an administrator, writes the manifests beside the
//   program and the same keys under HKLM in both views (the 32-bit view is
//   Wow6432Node on 64-bit Windows); /uninstallmachine removes them; as a
//   standard user it exits 5 and writes nothing.
// Acts on the machine's real registry: refuses to run where the host is
// installed already, and removes what it installed.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <windows.h>

#include <string>
#include <vector>

#include "common/ScopedWin.h"
#include "common/TextConversion.h"
#include "tests/support/FileContents.h"
#include "tests/support/ProcessRunner.h"
#include "tests/support/RegistrySandbox.h"
#include "tests/support/ScratchFolder.h"
#include "tests/windows/HookRegistrations.h"
#include "tests/windows/KitEnvironment.h"

namespace {

using namespace testing_support;
using namespace windows_checks;
using nlohmann::json;

constexpr DWORD kUsage = 87;  // the host's answer to a switch it does not know

struct Browser {
    const wchar_t* key;
    const char* allowedKey;  // how its manifest names the callers allowed
};

const Browser kBrowsers[] = {
    {L"Software\\Google\\Chrome\\NativeMessagingHosts\\vontara.kemra_bridge", "allowed_origins"},
    {L"Software\\Chromium\\NativeMessagingHosts\\vontara.kemra_bridge", "allowed_origins"},
    {L"Software\\Microsoft\\Edge\\NativeMessagingHosts\\vontara.kemra_bridge", "allowed_origins"},
    {L"Software\\Mozilla\\NativeMessagingHosts\\vontara.kemra_bridge", "allowed_extensions"},
};

// The views a browser of either bitness reads on this machine.
std::vector<REGSAM> views() {
    if (is64BitWindows()) return {KEY_WOW64_32KEY, KEY_WOW64_64KEY};
    return {KEY_WOW64_32KEY};
}

std::optional<std::wstring> defaultInView(HKEY root, const wchar_t* path, REGSAM view) {
    vontara::ScopedRegKey key;
    if (RegOpenKeyExW(root, path, 0, KEY_QUERY_VALUE | view, key.receive()) != ERROR_SUCCESS) return std::nullopt;
    return readString(key.get(), L"", L"");
}

bool anyKeyOfOurs(HKEY root) {
    for (const Browser& browser : kBrowsers) {
        for (const REGSAM view : views()) {
            if (keyExistsInView(root, browser.key, view)) return true;
        }
    }
    return false;
}

std::wstring localAppData() {
    wchar_t path[MAX_PATH] = {};
    const DWORD length = GetEnvironmentVariableW(L"LOCALAPPDATA", path, MAX_PATH);
    return length > 0 && length < MAX_PATH ? std::wstring(path, length) : std::wstring();
}

std::string narrow(const std::wstring& text) { return vontara::utf8FromWide(text); }

// Every browser's key in every view names a manifest in `folder` whose
// "path" is the host and whose callers are named.
void expectInstalled(HKEY root, const std::wstring& folder, const std::wstring& host) {
    for (const Browser& browser : kBrowsers) {
        for (const REGSAM view : views()) {
            SCOPED_TRACE(narrow(browser.key) + (view == KEY_WOW64_32KEY ? " (32-bit view)" : " (64-bit view)"));
            const std::optional<std::wstring> manifest = defaultInView(root, browser.key, view);
            ASSERT_TRUE(manifest.has_value()) << "no key";
            EXPECT_TRUE(samePath(manifest->substr(0, manifest->rfind(L'\\')), folder)) << narrow(*manifest);
            const std::optional<std::string> bytes = readWholeFile(*manifest);
            ASSERT_TRUE(bytes.has_value()) << "the manifest the key names is missing";
            const json parsed = json::parse(*bytes, nullptr, false);
            ASSERT_TRUE(parsed.is_object()) << *bytes;
            EXPECT_EQ(parsed.value("name", ""), "vontara.kemra_bridge");
            EXPECT_EQ(parsed.value("type", ""), "stdio");
            EXPECT_EQ(parsed.value("path", ""), narrow(host));
            EXPECT_TRUE(parsed.contains(browser.allowedKey) && (*parsed.find(browser.allowedKey)).is_array());
        }
    }
}

void expectRemoved(HKEY root, const std::wstring& folder) {
    EXPECT_FALSE(anyKeyOfOurs(root));
    for (const wchar_t* file : {L"vontara.kemra_bridge-chromium.json", L"vontara.kemra_bridge-firefox.json"}) {
        EXPECT_FALSE(fileExists(folder + L"\\" + file)) << narrow(file);
    }
}

class HostInstall : public ::testing::Test {
protected:
    // A copy of the host in a folder of its own, which /installmachine writes beside.
    ScratchFolder folder{L"host"};
    std::wstring host = folder / L"KemraBridge.exe";

    void SetUp() override {
        SKIP_UNLESS_FROM_KIT();
        SKIP_WHERE_ALREADY_REGISTERED(anyKeyOfOurs(HKEY_CURRENT_USER) || anyKeyOfOurs(HKEY_LOCAL_MACHINE), "the host");
        ASSERT_TRUE(CopyFileW(binPath(L"KemraBridge.exe").c_str(), host.c_str(), FALSE)) << GetLastError();
        armed_ = true;
    }
    void TearDown() override {
        if (!armed_) return;
        run(L"/uninstall");
        run(L"/uninstallmachine");
    }

    DWORD run(const std::wstring& option) const { return runProcess(quoted(host) + L" " + option); }

private:
    bool armed_ = false;
};

TEST_F(HostInstall, PerUserInstallWritesWhatTheBrowsersRead) {
    const std::wstring manifests = localAppData() + L"\\Vontara\\KemraBridge";
    ASSERT_EQ(run(L"/install"), 0u);
    expectInstalled(HKEY_CURRENT_USER, manifests, host);
    EXPECT_FALSE(anyKeyOfOurs(HKEY_LOCAL_MACHINE)) << "nothing of the machine's";
    EXPECT_EQ(run(L"/uninstall"), 0u);
    expectRemoved(HKEY_CURRENT_USER, manifests);
}

TEST_F(HostInstall, AsAnAdministratorMachineInstallWritesWhatTheBrowsersRead) {
    SKIP_UNLESS_ROLE(Role::Administrator);
    const DWORD installed = run(L"/installmachine");
    ASSERT_NE(installed, kUsage) << "KemraBridge.exe does not know the switch /installmachine (exit 87)";
    ASSERT_EQ(installed, 0u);
    expectInstalled(HKEY_LOCAL_MACHINE, folder.path(), host);
    EXPECT_FALSE(anyKeyOfOurs(HKEY_CURRENT_USER)) << "nothing of the user's";
    const DWORD removed = run(L"/uninstallmachine");
    ASSERT_NE(removed, kUsage) << "KemraBridge.exe does not know the switch /uninstallmachine (exit 87)";
    EXPECT_EQ(removed, 0u);
    expectRemoved(HKEY_LOCAL_MACHINE, folder.path());
}

TEST_F(HostInstall, AsAStandardUserMachineInstallIsRefused) {
    SKIP_WHERE_WINE_CANNOT_SHOW(WineLimit::AccessRights);
    SKIP_UNLESS_ROLE(Role::StandardUser);
    const DWORD installed = run(L"/installmachine");
    ASSERT_NE(installed, kUsage) << "KemraBridge.exe does not know the switch /installmachine (exit 87)";
    EXPECT_EQ(installed, static_cast<DWORD>(ERROR_ACCESS_DENIED));
    expectRemoved(HKEY_LOCAL_MACHINE, folder.path());
    EXPECT_FALSE(anyKeyOfOurs(HKEY_CURRENT_USER));
}

}  // namespace
