// KemraBridge.exe's installation in its two scopes: the host manifests'
// contents, the four keys (of the current user, or of the machine in each
// registry view), failures that undo exactly what they wrote, the scopes
// kept apart, and the program itself in a folder whose name needs care or
// that it cannot write.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "bridge/ExtensionIdentity.h"
#include "tests/support/FileContents.h"
#include "bridge/HostManifests.h"
#include "bridge/HostRegistration.h"
#include "tests/support/ProcessRunner.h"
#include "tests/support/RegistrySandbox.h"
#include "tests/support/ScratchFolder.h"
#include "common/RegistryTree.h"
#include "common/ScopedWin.h"
#include "common/TextConversion.h"

namespace {

using nlohmann::json;
using namespace testing_support;

const char kOrigin[] = "chrome-extension://bdcpkojmpcaegihobkadpacohjlckpod/";
const char kAddOn[] = "web-hook@vontara";

const wchar_t* const kChromeKey = L"Software\\Google\\Chrome\\NativeMessagingHosts\\vontara.kemra_bridge";
const wchar_t* const kChromiumKey = L"Software\\Chromium\\NativeMessagingHosts\\vontara.kemra_bridge";
const wchar_t* const kEdgeKey = L"Software\\Microsoft\\Edge\\NativeMessagingHosts\\vontara.kemra_bridge";
const wchar_t* const kFirefoxKey = L"Software\\Mozilla\\NativeMessagingHosts\\vontara.kemra_bridge";

json readJson(const std::wstring& path) {
    const auto bytes = readWholeFile(path);
    if (!bytes) return json();
    return json::parse(*bytes, nullptr, false);
}

// Both manifests in folder as the browsers read them, for a host at hostPath.
void expectManifests(const std::wstring& folder, const std::wstring& hostPath) {
    // The two differ only in how they name the callers allowed.
    const auto manifest = [path = vontara::utf8FromWide(hostPath)](const char* allowedKey, const char* allowed) {
        return json({{"name", "vontara.kemra_bridge"},
                     {"description", "Hands downloads and links from the browser to Vontara"},
                     {"path", path},
                     {"type", "stdio"},
                     {allowedKey, {allowed}}});
    };
    EXPECT_EQ(readJson(bridge::chromiumManifestPath(folder)), manifest("allowed_origins", kOrigin));
    EXPECT_EQ(readJson(bridge::firefoxManifestPath(folder)), manifest("allowed_extensions", kAddOn));
}

// A registry root in one view (a KEY_WOW64_* flag, or 0).
struct KeyRoot {
    HKEY root;
    REGSAM view;
};

std::optional<std::wstring> defaultValue(KeyRoot at, const wchar_t* path) {
    vontara::ScopedRegKey key;
    if (RegOpenKeyExW(at.root, path, 0, KEY_QUERY_VALUE | at.view, key.receive()) != ERROR_SUCCESS) {
        return std::nullopt;
    }
    std::wstring text(1024, L'\0');
    DWORD type = REG_NONE;
    DWORD size = static_cast<DWORD>(text.size() * sizeof(wchar_t));
    if (RegQueryValueExW(key.get(), nullptr, nullptr, &type, reinterpret_cast<BYTE*>(text.data()), &size) !=
            ERROR_SUCCESS ||
        type != REG_SZ || size < sizeof(wchar_t)) {
        return std::nullopt;
    }
    text.resize(size / sizeof(wchar_t) - 1);
    return text;
}

bool keyIn(KeyRoot at, const std::wstring& path) {
    vontara::ScopedRegKey key;
    return RegOpenKeyExW(at.root, path.c_str(), 0, KEY_QUERY_VALUE | at.view, key.receive()) == ERROR_SUCCESS;
}

void expectKeys(KeyRoot at, const std::wstring& folder) {
    for (const wchar_t* key : {kChromeKey, kChromiumKey, kEdgeKey}) {
        EXPECT_EQ(defaultValue(at, key), bridge::chromiumManifestPath(folder)) << vontara::utf8FromWide(key);
    }
    EXPECT_EQ(defaultValue(at, kFirefoxKey), bridge::firefoxManifestPath(folder));
}

void expectNoKeys(KeyRoot at) {
    for (const wchar_t* key : {kChromeKey, kChromiumKey, kEdgeKey, kFirefoxKey}) {
        EXPECT_FALSE(keyIn(at, key)) << vontara::utf8FromWide(key);
    }
}

void expectNoManifests(const std::wstring& folder) {
    EXPECT_FALSE(fileExists(bridge::chromiumManifestPath(folder)));
    EXPECT_FALSE(fileExists(bridge::firefoxManifestPath(folder)));
}

std::wstring folderOf(const std::wstring& path) { return path.substr(0, path.find_last_of(L'\\') + 1); }

TEST(HostManifests, EscapeThePathAsJson) {
    const struct {
        const char* name;
        std::string path;
    } cases[] = {
        {"backslashes", "C:\\Program Files\\Vontara\\KemraBridge.exe"},
        {"quotes and control characters", "C:\\a \"b\"\\c\td\n\x01.exe"},
        {"non-ASCII", "C:\\Vontara \xC3\x9C\xE2\x82\xAC\xF0\x9F\x98\x80\\KemraBridge.exe"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const std::string& text : {bridge::chromiumHostManifest(c.path), bridge::firefoxHostManifest(c.path)}) {
            const json manifest = json::parse(text, nullptr, false);
            ASSERT_FALSE(manifest.is_discarded()) << text;
            EXPECT_EQ(manifest["path"], c.path);
        }
    }
}

// Each test runs in both scopes, in the sandbox's HKCU or HKLM, with one
// view (a view flag would reach past the sandbox into the real registry:
// the program tests below check the views). The per-user folder lies in a
// scratch folder of its own, two levels down, as below %LOCALAPPDATA%.
class HostRegistration : public ::testing::TestWithParam<bridge::HostScope> {
protected:
    RegistrySandbox sandbox;
    ScratchFolder folder{L"bridge 'it''s' \u00DCber \u20AC"};
    ScratchFolder localAppData{L"local app data \u00E9"};
    std::wstring hostPath = folder / L"KemraBridge.exe";
    bridge::HostPlaces places{localAppData / L"Vontara\\KemraBridge\\", {0}};

    bool perUser() const { return GetParam() == bridge::HostScope::currentUser; }
    HKEY root() const { return perUser() ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE; }
    KeyRoot keys() const { return {root(), 0}; }
    std::wstring manifests() const { return manifestsOf(hostPath); }
    std::wstring manifestsOf(const std::wstring& host) const {
        return bridge::manifestFolder(GetParam(), host, places);
    }
    DWORD install(const std::wstring& host) const { return bridge::installHost(host, GetParam(), places); }
    DWORD uninstall(const std::wstring& host) const { return bridge::uninstallHost(host, GetParam(), places); }
    void expectNothingLeft() const {
        expectNoKeys(keys());
        expectNoManifests(manifests());
    }
};

INSTANTIATE_TEST_SUITE_P(Scopes, HostRegistration,
                         ::testing::Values(bridge::HostScope::currentUser, bridge::HostScope::machine),
                         [](const ::testing::TestParamInfo<bridge::HostScope>& info) {
                             return info.param == bridge::HostScope::currentUser ? "PerUser" : "Machine";
                         });

TEST_P(HostRegistration, InstallWritesBothManifestsAndTheFourKeysAndUninstallRemovesExactlyThose) {
    // Neighbours that are not ours stay.
    writeString(root(), L"Software\\Google\\Chrome\\NativeMessagingHosts\\other.host", L"", L"C:\\o.json");
    ASSERT_TRUE(writeWholeFile(folder / L"other.json", "{}"));

    ASSERT_EQ(install(hostPath), static_cast<DWORD>(ERROR_SUCCESS));
    expectManifests(manifests(), hostPath);
    expectKeys(keys(), manifests());
    // Again over the first: the same result.
    ASSERT_EQ(install(hostPath), static_cast<DWORD>(ERROR_SUCCESS));
    expectManifests(manifests(), hostPath);

    ASSERT_EQ(uninstall(hostPath), static_cast<DWORD>(ERROR_SUCCESS));
    expectNothingLeft();
    EXPECT_TRUE(keyExists(root(), L"Software\\Google\\Chrome\\NativeMessagingHosts\\other.host"));
    EXPECT_TRUE(fileExists(folder / L"other.json"));
    // Nothing left to remove is no error.
    EXPECT_EQ(uninstall(hostPath), static_cast<DWORD>(ERROR_SUCCESS));
}

TEST_P(HostRegistration, AFailedInstallReportsTheErrorAndLeavesNothing) {
    // A volatile browser key refuses the keys below it (Wine enforces no
    // access rights; on Windows a key the user may not write fails the same
    // way, with ERROR_ACCESS_DENIED).
    deleteTree(root(), L"Software\\Microsoft\\Edge");
    createVolatileKey(root(), L"Software\\Microsoft\\Edge");
    EXPECT_EQ(install(hostPath), static_cast<DWORD>(kChildMustBeVolatile));
    expectNothingLeft();
    // Per user, the folders it created go too.
    EXPECT_FALSE(folderExists(localAppData / L"Vontara"));

    // An unpaired surrogate cannot be written as UTF-8.
    EXPECT_EQ(install(folder / L"a\xD800.exe"), static_cast<DWORD>(ERROR_NO_UNICODE_TRANSLATION));
}

// Where the first manifest cannot be written, nothing is: machine-wide a
// program folder that does not exist; per user a per-user folder whose
// parent's parent is missing, or a file where a folder should be.
TEST_P(HostRegistration, AFolderThatCannotTakeTheManifestsFailsTheFirstStep) {
    const std::wstring nowhere = folder / L"missing\\KemraBridge.exe";
    if (!perUser()) {
        EXPECT_EQ(install(nowhere), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
        expectNoKeys(keys());
        expectNoManifests(folderOf(nowhere));
        return;
    }
    const struct {
        const char* name;
        std::wstring userFolder;
        DWORD error;
    } cases[] = {
        {"missing above", localAppData / L"missing\\Vontara\\KemraBridge\\", ERROR_PATH_NOT_FOUND},
        {"a file in its place", localAppData / L"file\\KemraBridge\\", ERROR_DIRECTORY},
    };
    ASSERT_TRUE(writeWholeFile(localAppData / L"file", "x"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const bridge::HostPlaces elsewhere{c.userFolder, {0}};
        EXPECT_EQ(bridge::installHost(hostPath, GetParam(), elsewhere), c.error);
        expectNoKeys(keys());
        expectNoManifests(c.userFolder);
    }
    EXPECT_EQ(readWholeFile(localAppData / L"file"), std::optional<std::string>("x"));
    // The program's own folder plays no part per user: a missing one is fine.
    EXPECT_EQ(install(nowhere), static_cast<DWORD>(ERROR_SUCCESS));
    expectKeys(keys(), manifests());
    expectManifests(manifests(), nowhere);
}

TEST_P(HostRegistration, AFailedFirstStepLeavesAnEarlierInstallAsItWas) {
    // An administrator's install, then a standard user's in the same
    // folder: on Windows the folder's rights refuse the first manifest with
    // ERROR_ACCESS_DENIED. Wine enforces no rights (nor the read-only
    // attribute against CREATE_ALWAYS); a manifest held open without write
    // sharing refuses the write the same way, with ERROR_SHARING_VIOLATION.
    ASSERT_EQ(install(hostPath), static_cast<DWORD>(ERROR_SUCCESS));
    {
        const vontara::ScopedHandle held(CreateFileW(bridge::chromiumManifestPath(manifests()).c_str(), GENERIC_READ,
                                                     FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
        ASSERT_TRUE(held);
        EXPECT_EQ(install(hostPath), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    }
    expectManifests(manifests(), hostPath);
    expectKeys(keys(), manifests());
}

TEST_P(HostRegistration, AFailureHalfWayPutsBackWhatWasThereAndRemovesWhatItCreated) {
    // Before: Chrome's key names another install's manifest, Chromium's key
    // has no default value but one of its own, the Chromium manifest holds
    // other text; the Firefox manifest and key are missing. Edge's volatile
    // key then refuses the third key.
    const std::wstring earlierChrome = L"C:\\Program Files\\Vontara\\vontara.kemra_bridge-chromium.json";
    writeString(root(), kChromeKey, L"", earlierChrome);
    writeString(root(), kChromiumKey, L"note", L"kept");
    if (perUser()) {
        ASSERT_TRUE(CreateDirectoryW((localAppData / L"Vontara").c_str(), nullptr));
        ASSERT_TRUE(CreateDirectoryW(manifests().c_str(), nullptr));
    }
    ASSERT_TRUE(writeWholeFile(bridge::chromiumManifestPath(manifests()), "earlier"));
    deleteTree(root(), L"Software\\Microsoft\\Edge");
    createVolatileKey(root(), L"Software\\Microsoft\\Edge");

    EXPECT_EQ(install(hostPath), static_cast<DWORD>(kChildMustBeVolatile));
    EXPECT_EQ(readString(root(), kChromeKey, L""), earlierChrome);
    EXPECT_EQ(valueNames(root(), kChromiumKey), std::vector<std::wstring>{L"note"});
    EXPECT_EQ(readWholeFile(bridge::chromiumManifestPath(manifests())), std::optional<std::string>("earlier"));
    EXPECT_FALSE(fileExists(bridge::firefoxManifestPath(manifests())));
    EXPECT_FALSE(keyExists(root(), kEdgeKey));
    EXPECT_FALSE(keyExists(root(), kFirefoxKey));
}

TEST_P(HostRegistration, UninstallLeavesWhatASecondCopyInstalled) {
    // The second install pointed the four keys at its own manifests: they
    // are the second copy's, and so are its manifests. Per user both copies
    // share one folder, whose manifests the second copy rewrote.
    ScratchFolder second{L"second copy"};
    const std::wstring secondHost = second / L"KemraBridge.exe";
    ASSERT_EQ(install(hostPath), static_cast<DWORD>(ERROR_SUCCESS));
    ASSERT_EQ(install(secondHost), static_cast<DWORD>(ERROR_SUCCESS));

    EXPECT_EQ(uninstall(hostPath), static_cast<DWORD>(ERROR_SUCCESS));
    expectKeys(keys(), manifestsOf(secondHost));
    expectManifests(manifestsOf(secondHost), secondHost);
    // Machine-wide this copy's manifests, which no key names any more, go.
    if (!perUser()) expectNoManifests(manifests());

    EXPECT_EQ(uninstall(secondHost), static_cast<DWORD>(ERROR_SUCCESS));
    expectNoKeys(keys());
    expectNoManifests(manifestsOf(secondHost));
}

std::wstring upperCase(const std::wstring& text) {
    std::wstring upper(text.size(), L'\0');
    LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, text.c_str(), static_cast<int>(text.size()), upper.data(),
                  static_cast<int>(upper.size()), nullptr, nullptr, 0);
    return upper;
}

std::wstring slashed(std::wstring path) {
    std::replace(path.begin(), path.end(), L'\\', L'/');
    return path;
}

// A key is this copy's when the manifest it names has a path that names this
// program; what is not stays as it is. Each case changes Chrome's key or the
// Chromium manifest after an install; the Firefox key and manifest are ours
// throughout and go.
TEST_P(HostRegistration, UninstallRemovesAKeyOrManifestOnlyWhenItIsThisCopys) {
    const std::wstring manifestPath = bridge::chromiumManifestPath(manifests());
    const std::string ourManifest = bridge::chromiumHostManifest(vontara::utf8FromWide(hostPath));
    // A pipe whose server never writes: reading it would wait for ever.
    const std::wstring pipe = L"\\\\.\\pipe\\vontara-host-test-" + std::to_wstring(GetCurrentProcessId());
    const vontara::ScopedHandle server(CreateNamedPipeW(pipe.c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE,
                                                        PIPE_UNLIMITED_INSTANCES, 4096, 4096, 0, nullptr));
    ASSERT_TRUE(server);
    const struct {
        const char* name;
        std::optional<std::wstring> chromeKey;        // the key's new default value
        std::optional<std::string> chromiumManifest;  // the manifest's new text
        bool chromeKeyStays;
        bool chromiumManifestStays;  // and with it the Chromium and Edge keys that name it
    } cases[] = {
        {"the manifest names another program", std::nullopt,
         bridge::chromiumHostManifest("C:\\Program Files\\Vontara\\KemraBridge.exe"), true, true},
        {"the key names another manifest", L"C:\\Program Files\\Vontara\\vontara.kemra_bridge-chromium.json",
         std::nullopt, true, false},
        {"the key names a pipe", pipe, std::nullopt, true, false},
        {"the manifest is not JSON", std::nullopt, ourManifest.substr(0, ourManifest.size() / 2), true, true},
        {"the manifest's path is not a string", std::nullopt,
         "{\"path\": [" + json(vontara::utf8FromWide(hostPath)).dump() + "]}", true, true},
        {"the manifest is larger than any of ours", std::nullopt, ourManifest + std::string(70000, ' '), true, true},
        {"key and path name ours in other case", upperCase(manifestPath),
         bridge::chromiumHostManifest(vontara::utf8FromWide(upperCase(hostPath))), false, false},
        {"key and path name ours with slashes", slashed(manifestPath),
         bridge::chromiumHostManifest(vontara::utf8FromWide(slashed(hostPath))), false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(install(hostPath), static_cast<DWORD>(ERROR_SUCCESS));
        if (c.chromeKey) writeString(root(), kChromeKey, L"", *c.chromeKey);
        if (c.chromiumManifest) {
            ASSERT_TRUE(writeWholeFile(manifestPath, *c.chromiumManifest));
        }
        const std::optional<std::wstring> chromeBefore = readString(root(), kChromeKey, L"");
        const std::optional<std::string> manifestBefore = readWholeFile(manifestPath);

        EXPECT_EQ(uninstall(hostPath), static_cast<DWORD>(ERROR_SUCCESS));
        EXPECT_EQ(keyExists(root(), kChromeKey), c.chromeKeyStays);
        if (c.chromeKeyStays) {
            EXPECT_EQ(readString(root(), kChromeKey, L""), chromeBefore);
        }
        EXPECT_EQ(keyExists(root(), kChromiumKey), c.chromiumManifestStays);
        EXPECT_EQ(keyExists(root(), kEdgeKey), c.chromiumManifestStays);
        EXPECT_EQ(readWholeFile(manifestPath), c.chromiumManifestStays ? manifestBefore : std::nullopt);
        EXPECT_FALSE(keyExists(root(), kFirefoxKey));
        EXPECT_FALSE(fileExists(bridge::firefoxManifestPath(manifests())));
    }
}

TEST_P(HostRegistration, UninstallRemovesAHostKeyWithKeysBelowIt) {
    ASSERT_EQ(install(hostPath), static_cast<DWORD>(ERROR_SUCCESS));
    writeString(root(), std::wstring(kChromeKey) + L"\\added\\deeper", L"note", L"x");
    EXPECT_EQ(uninstall(hostPath), static_cast<DWORD>(ERROR_SUCCESS));
    expectNothingLeft();
}

TEST_P(HostRegistration, AManifestThatCannotBeDeletedIsReportedAfterItsKeysAreGone) {
    // Held open without delete sharing, as a reader such as a virus scanner may.
    ASSERT_EQ(install(hostPath), static_cast<DWORD>(ERROR_SUCCESS));
    const vontara::ScopedHandle held(CreateFileW(bridge::firefoxManifestPath(manifests()).c_str(), GENERIC_READ,
                                                 FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(held);
    EXPECT_EQ(uninstall(hostPath), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    expectNoKeys(keys());
    EXPECT_FALSE(fileExists(bridge::chromiumManifestPath(manifests())));
}

// A registry link whose target is missing, at root\path: RegDeleteTreeW
// cannot open it and fails, leaving the keys above it. It stands for a subkey
// whose rights refuse deletion on Windows (ERROR_ACCESS_DENIED there), which
// Wine cannot produce: it enforces no rights.
class UndeletableSubkey {
public:
    UndeletableSubkey(HKEY root, std::wstring path) : root_(root), path_(std::move(path)) {
        vontara::ScopedRegKey link;
        const LONG created =
            RegCreateKeyExW(root_, path_.c_str(), 0, nullptr, REG_OPTION_CREATE_LINK | REG_OPTION_VOLATILE,
                            KEY_SET_VALUE | KEY_CREATE_LINK, nullptr, link.receive(), nullptr);
        EXPECT_EQ(created, ERROR_SUCCESS);
        const std::wstring target = L"\\Registry\\Machine\\Software\\VontaraTests\\missing link target";
        EXPECT_EQ(RegSetValueExW(link.get(), L"SymbolicLinkValue", 0, REG_LINK,
                                 reinterpret_cast<const BYTE*>(target.c_str()),
                                 static_cast<DWORD>(target.size() * sizeof(wchar_t))),
                  ERROR_SUCCESS);
    }
    // The link itself: opening it by name follows it, and RegDeleteKeyW opens it so.
    ~UndeletableSubkey() {
        using DeleteKey = LONG(WINAPI*)(HANDLE);
        const auto deleteKey = reinterpret_cast<DeleteKey>(
            reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtDeleteKey")));
        vontara::ScopedRegKey link;
        if (deleteKey != nullptr &&
            RegOpenKeyExW(root_, path_.c_str(), REG_OPTION_OPEN_LINK, DELETE, link.receive()) == ERROR_SUCCESS) {
            deleteKey(link.get());
        }
    }
    UndeletableSubkey(const UndeletableSubkey&) = delete;
    UndeletableSubkey& operator=(const UndeletableSubkey&) = delete;

private:
    HKEY root_;
    std::wstring path_;
};

TEST_P(HostRegistration, AKeyThatCannotBeDeletedKeepsTheManifestItNames) {
    ASSERT_EQ(install(hostPath), static_cast<DWORD>(ERROR_SUCCESS));
    {
        const UndeletableSubkey blocker(root(), std::wstring(kChromeKey) + L"\\blocked");
        // RegDeleteTreeW's own code; the key it names is still there.
        EXPECT_EQ(uninstall(hostPath), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
        // Chrome's key still names the Chromium manifest, which stays; the rest goes.
        EXPECT_EQ(readString(root(), kChromeKey, L""), bridge::chromiumManifestPath(manifests()));
        EXPECT_TRUE(fileExists(bridge::chromiumManifestPath(manifests())));
        for (const wchar_t* key : {kChromiumKey, kEdgeKey, kFirefoxKey}) {
            EXPECT_FALSE(keyExists(root(), key)) << vontara::utf8FromWide(key);
        }
        EXPECT_FALSE(fileExists(bridge::firefoxManifestPath(manifests())));
    }
    // Once the key can go, the next uninstall takes the rest.
    EXPECT_EQ(uninstall(hostPath), static_cast<DWORD>(ERROR_SUCCESS));
    expectNothingLeft();
}

// With the scope's root standing for a key deleted under its handle, each
// host key cannot be read, as on Windows one whose rights refuse the user.
// Neither direction may then report success, and the manifests stay: a key
// that cannot be read may name them.
TEST_P(HostRegistration, KeysThatCannotBeReadFailBothDirectionsAndKeepTheManifests) {
    ASSERT_EQ(install(hostPath), static_cast<DWORD>(ERROR_SUCCESS));
    DWORD uninstalled = ERROR_SUCCESS;
    DWORD installed = ERROR_SUCCESS;
    {
        const vontara::ScopedRegKey gone = openDeletedKey();
        const RootStandIn standIn(sandbox, root(), gone.get());
        uninstalled = uninstall(hostPath);
        installed = install(hostPath);
    }

    EXPECT_EQ(uninstalled, static_cast<DWORD>(ERROR_KEY_DELETED));
    EXPECT_EQ(installed, static_cast<DWORD>(ERROR_KEY_DELETED));
    expectKeys(keys(), manifests());
    expectManifests(manifests(), hostPath);
}

// The install creates the NativeMessagingHosts keys where they are missing;
// the uninstall removes those it leaves empty, and no key above them, which
// the browser may own.
TEST_P(HostRegistration, UninstallRemovesTheNativeMessagingHostsKeysItLeavesEmpty) {
    writeString(root(), L"Software\\Google\\Chrome\\NativeMessagingHosts\\other.host", L"", L"C:\\o.json");
    writeString(root(), L"Software\\Chromium\\NativeMessagingHosts", L"note", L"kept");
    ASSERT_EQ(install(hostPath), static_cast<DWORD>(ERROR_SUCCESS));
    ASSERT_EQ(uninstall(hostPath), static_cast<DWORD>(ERROR_SUCCESS));

    EXPECT_EQ(subkeyNames(root(), L"Software\\Google\\Chrome\\NativeMessagingHosts"),
              std::vector<std::wstring>{L"other.host"});
    EXPECT_EQ(valueNames(root(), L"Software\\Chromium\\NativeMessagingHosts"), std::vector<std::wstring>{L"note"});
    for (const wchar_t* browser : {L"Software\\Microsoft\\Edge", L"Software\\Mozilla"}) {
        EXPECT_FALSE(keyExists(root(), std::wstring(browser) + L"\\NativeMessagingHosts"))
            << vontara::utf8FromWide(browser);
        EXPECT_TRUE(keyExists(root(), browser)) << vontara::utf8FromWide(browser);
    }
}

TEST_P(HostRegistration, AFailedInstallRemovesTheNativeMessagingHostsKeysItCreated) {
    // Chrome's and Chromium's keys are written, Edge's volatile key refuses
    // the third. (Software\Microsoft first: a volatile key's missing parents
    // are made volatile too, and would refuse the other browsers' keys.)
    createKey(root(), L"Software\\Microsoft");
    createVolatileKey(root(), L"Software\\Microsoft\\Edge");
    EXPECT_EQ(install(hostPath), static_cast<DWORD>(kChildMustBeVolatile));
    expectNothingLeft();
    for (const wchar_t* browser : {L"Software\\Google\\Chrome", L"Software\\Chromium"}) {
        EXPECT_FALSE(keyExists(root(), std::wstring(browser) + L"\\NativeMessagingHosts"))
            << vontara::utf8FromWide(browser);
        EXPECT_TRUE(keyExists(root(), browser)) << vontara::utf8FromWide(browser);
    }
}

// The per-user install in a folder of the user's own: created with its parent
// where missing, and removed with it when the uninstall leaves them empty;
// whatever else they hold stays, and so do they.
TEST(HostRegistrationPerUser, CreatesItsFolderAndRemovesTheFoldersItLeavesEmpty) {
    RegistrySandbox sandbox;
    ScratchFolder program{L"program"};
    ScratchFolder localAppData{L"local app data"};
    const std::wstring host = program / L"KemraBridge.exe";
    const bridge::HostPlaces places{localAppData / L"Vontara\\KemraBridge\\", {0}};
    const struct {
        const char* name;
        const wchar_t* otherFile;  // relative to localAppData, nullptr: none
        bool vontaraStays;
        bool kemraBridgeStays;
    } cases[] = {
        {"nothing else", nullptr, false, false},
        {"another file of the client's", L"Vontara\\settings.txt", true, false},
        {"another file beside the manifests", L"Vontara\\KemraBridge\\notes.txt", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(bridge::installHost(host, bridge::HostScope::currentUser, places), static_cast<DWORD>(ERROR_SUCCESS));
        expectManifests(places.userFolder, host);
        if (c.otherFile != nullptr) {
            ASSERT_TRUE(writeWholeFile(localAppData / c.otherFile, "other"));
        }
        EXPECT_EQ(bridge::uninstallHost(host, bridge::HostScope::currentUser, places),
                  static_cast<DWORD>(ERROR_SUCCESS));
        expectNoManifests(places.userFolder);
        EXPECT_EQ(folderExists(localAppData / L"Vontara"), c.vontaraStays);
        EXPECT_EQ(folderExists(localAppData / L"Vontara\\KemraBridge"), c.kemraBridgeStays);
        if (c.otherFile != nullptr) {
            EXPECT_EQ(readWholeFile(localAppData / c.otherFile), std::optional<std::string>("other"));
            DeleteFileW((localAppData / c.otherFile).c_str());
        }
        RemoveDirectoryW((localAppData / L"Vontara\\KemraBridge").c_str());
        RemoveDirectoryW((localAppData / L"Vontara").c_str());
    }
}

// Each scope writes only its own keys and files, and its uninstall leaves the
// other's: a manifest beside the program that the machine's keys name stays
// when the per-user uninstall takes the keys of an older per-user install
// that named it too.
TEST(HostRegistrationScopes, EachScopeLeavesTheOthersKeysAndFiles) {
    RegistrySandbox sandbox;
    ScratchFolder program{L"program"};
    ScratchFolder localAppData{L"local app data"};
    const std::wstring host = program / L"KemraBridge.exe";
    const bridge::HostPlaces places{localAppData / L"Vontara\\KemraBridge\\", {0}};
    const KeyRoot user{HKEY_CURRENT_USER, 0};
    const KeyRoot machine{HKEY_LOCAL_MACHINE, 0};
    using bridge::HostScope;

    ASSERT_EQ(bridge::installHost(host, HostScope::currentUser, places), static_cast<DWORD>(ERROR_SUCCESS));
    expectNoKeys(machine);
    expectNoManifests(program.path() + L"\\");
    ASSERT_EQ(bridge::installHost(host, HostScope::machine, places), static_cast<DWORD>(ERROR_SUCCESS));
    expectKeys(user, places.userFolder);
    expectKeys(machine, program.path() + L"\\");
    expectManifests(places.userFolder, host);
    expectManifests(program.path() + L"\\", host);

    ASSERT_EQ(bridge::uninstallHost(host, HostScope::currentUser, places), static_cast<DWORD>(ERROR_SUCCESS));
    expectNoKeys(user);
    expectNoManifests(places.userFolder);
    expectKeys(machine, program.path() + L"\\");
    expectManifests(program.path() + L"\\", host);

    // An older per-user install named the manifests beside the program.
    ASSERT_EQ(bridge::installHost(host, HostScope::currentUser, places), static_cast<DWORD>(ERROR_SUCCESS));
    for (const wchar_t* key : {kChromeKey, kChromiumKey, kEdgeKey}) {
        writeString(HKEY_CURRENT_USER, key, L"", bridge::chromiumManifestPath(program.path() + L"\\"));
    }
    ASSERT_EQ(bridge::uninstallHost(host, HostScope::currentUser, places), static_cast<DWORD>(ERROR_SUCCESS));
    expectNoKeys(user);
    expectKeys(machine, program.path() + L"\\");
    expectManifests(program.path() + L"\\", host);

    ASSERT_EQ(bridge::installHost(host, HostScope::currentUser, places), static_cast<DWORD>(ERROR_SUCCESS));
    ASSERT_EQ(bridge::uninstallHost(host, HostScope::machine, places), static_cast<DWORD>(ERROR_SUCCESS));
    expectNoKeys(machine);
    expectNoManifests(program.path() + L"\\");
    expectKeys(user, places.userFolder);
    expectManifests(places.userFolder, host);
}

// What an older /install wrote (manifests beside the program, keys under
// HKCU naming them) goes with the per-user uninstall: whose a key is does not
// depend on the folder. A manifest of this program elsewhere loses its key
// but stays: only the two places the install writes are cleared of files.
TEST(HostRegistrationPerUser, UninstallRemovesAnOlderInstallBesideTheProgram) {
    RegistrySandbox sandbox;
    ScratchFolder program{L"program"};
    ScratchFolder elsewhere{L"elsewhere"};
    ScratchFolder localAppData{L"local app data"};
    const std::wstring host = program / L"KemraBridge.exe";
    const std::wstring beside = program.path() + L"\\";
    const bridge::HostPlaces places{localAppData / L"Vontara\\KemraBridge\\", {0}};
    const std::string pathUtf8 = vontara::utf8FromWide(host);
    ASSERT_TRUE(writeWholeFile(bridge::chromiumManifestPath(beside), bridge::chromiumHostManifest(pathUtf8)));
    ASSERT_TRUE(writeWholeFile(bridge::firefoxManifestPath(beside), bridge::firefoxHostManifest(pathUtf8)));
    const std::wstring stray = elsewhere / L"copy.json";
    ASSERT_TRUE(writeWholeFile(stray, bridge::chromiumHostManifest(pathUtf8)));
    writeString(HKEY_CURRENT_USER, kChromeKey, L"", stray);
    for (const wchar_t* key : {kChromiumKey, kEdgeKey}) {
        writeString(HKEY_CURRENT_USER, key, L"", bridge::chromiumManifestPath(beside));
    }
    writeString(HKEY_CURRENT_USER, kFirefoxKey, L"", bridge::firefoxManifestPath(beside));

    EXPECT_EQ(bridge::uninstallHost(host, bridge::HostScope::currentUser, places), static_cast<DWORD>(ERROR_SUCCESS));
    expectNoKeys({HKEY_CURRENT_USER, 0});
    expectNoManifests(beside);
    EXPECT_TRUE(fileExists(stray));
    EXPECT_FALSE(folderExists(localAppData / L"Vontara"));
}

// The places of the prefix that the program uses: its %LOCALAPPDATA% folder.
std::wstring systemUserFolder() {
    bridge::HostPlaces places;
    EXPECT_EQ(bridge::systemHostPlaces(bridge::HostScope::currentUser, places), static_cast<DWORD>(ERROR_SUCCESS));
    return places.userFolder;
}

// Both views of HKEY_LOCAL_MACHINE, as the 32- and 64-bit browsers read them
// (one and the same key on 32-bit Windows, where the flags are ignored).
const KeyRoot kMachineViews[] = {{HKEY_LOCAL_MACHINE, KEY_WOW64_32KEY}, {HKEY_LOCAL_MACHINE, KEY_WOW64_64KEY}};

bool underWow64() {
    BOOL wow64 = FALSE;
    return IsWow64Process(GetCurrentProcess(), &wow64) && wow64;
}

// The program tests use the prefix's real keys: none of ours before or after.
class HostKeysCleared {
public:
    HostKeysCleared() { clear(); }
    ~HostKeysCleared() { clear(); }
    HostKeysCleared(const HostKeysCleared&) = delete;
    HostKeysCleared& operator=(const HostKeysCleared&) = delete;

private:
    static void clear() {
        const KeyRoot all[] = {kMachineViews[0], kMachineViews[1], {HKEY_CURRENT_USER, 0}};
        for (const KeyRoot& at : all) {
            for (const wchar_t* key : {kChromeKey, kChromiumKey, kEdgeKey, kFirefoxKey}) {
                vontara::deleteKeyTree(at.root, key, at.view);
            }
        }
    }
};

// The program in a folder with an apostrophe, blanks and non-ASCII that it
// cannot write: the manifests' names there are taken by folders, which
// CreateFileW refuses to replace with ERROR_ACCESS_DENIED, as Windows
// refuses a standard user's file in C:\Program Files (Wine enforces no
// folder rights). The per-user install needs nothing there; the machine-wide
// one fails with 5 and writes nothing.
TEST(HostRegistrationProgram, InstallsPerUserWithAProgramFolderItCannotWrite) {
    const HostKeysCleared cleared;
    ScratchFolder folder{L"bridge 'q' \u00E9\u00DF \u4E2D"};
    const std::wstring host = folder / L"KemraBridge.exe";
    const std::wstring beside = folder.path() + L"\\";
    ASSERT_TRUE(CopyFileW(binPath(L"KemraBridge.exe").c_str(), host.c_str(), FALSE));
    for (const std::wstring& taken : {bridge::chromiumManifestPath(beside), bridge::firefoxManifestPath(beside)}) {
        ASSERT_TRUE(CreateDirectoryW(taken.c_str(), nullptr));
    }
    const std::wstring userFolder = systemUserFolder();
    ASSERT_FALSE(userFolder.empty());
    const std::wstring vontaraFolder = folderOf(userFolder.substr(0, userFolder.size() - 1));
    // What an earlier run may have left goes first: the test prefix holds no
    // other file of the client's there.
    DeleteFileW(bridge::chromiumManifestPath(userFolder).c_str());
    DeleteFileW(bridge::firefoxManifestPath(userFolder).c_str());
    RemoveDirectoryW(userFolder.c_str());
    RemoveDirectoryW(vontaraFolder.c_str());
    ASSERT_FALSE(folderExists(vontaraFolder));

    EXPECT_EQ(runProcess(quoted(host) + L" /install"), 0u);
    expectManifests(userFolder, host);
    expectKeys({HKEY_CURRENT_USER, 0}, userFolder);
    for (const KeyRoot& at : kMachineViews) expectNoKeys(at);

    EXPECT_EQ(runProcess(quoted(host) + L" /installmachine"), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    for (const KeyRoot& at : kMachineViews) expectNoKeys(at);
    expectKeys({HKEY_CURRENT_USER, 0}, userFolder);

    EXPECT_EQ(runProcess(quoted(host) + L" /UNINSTALL"), 0u);
    expectNoKeys({HKEY_CURRENT_USER, 0});
    expectNoManifests(userFolder);
    EXPECT_FALSE(folderExists(userFolder));
    EXPECT_FALSE(folderExists(vontaraFolder));
    // The program's folder as it was: the program and the two folders.
    for (const std::wstring& taken : {bridge::chromiumManifestPath(beside), bridge::firefoxManifestPath(beside)}) {
        EXPECT_TRUE(folderExists(taken));
    }
}

// Machine-wide, in both registry views of a 64-bit system (under WoW64 the
// 32-bit view is a key of its own, below Wow6432Node of the 64-bit view).
TEST(HostRegistrationProgram, InstallsMachineWideInBothViewsBesideItself) {
    const HostKeysCleared cleared;
    ScratchFolder folder{L"bridge machine 'q' \u00E9"};
    const std::wstring host = folder / L"KemraBridge.exe";
    const std::wstring beside = folder.path() + L"\\";
    ASSERT_TRUE(CopyFileW(binPath(L"KemraBridge.exe").c_str(), host.c_str(), FALSE));

    EXPECT_EQ(runProcess(quoted(host) + L" /installmachine"), 0u);
    expectManifests(beside, host);
    for (const KeyRoot& at : kMachineViews) {
        SCOPED_TRACE(at.view == KEY_WOW64_32KEY ? "32-bit view" : "64-bit view");
        expectKeys(at, beside);
    }
    if (underWow64()) {
        for (const wchar_t* key : {kChromeKey, kChromiumKey, kEdgeKey, kFirefoxKey}) {
            const std::wstring redirected = L"Software\\Wow6432Node\\" + std::wstring(key + wcslen(L"Software\\"));
            EXPECT_TRUE(keyIn({HKEY_LOCAL_MACHINE, KEY_WOW64_64KEY}, redirected)) << vontara::utf8FromWide(redirected);
        }
    }

    EXPECT_EQ(runProcess(quoted(host) + L" /UninstallMachine"), 0u);
    for (const KeyRoot& at : kMachineViews) expectNoKeys(at);
    expectNoManifests(beside);
    EXPECT_TRUE(fileExists(host));
}

// A key refused in the view written last (a volatile NativeMessagingHosts
// key of Mozilla's in the 64-bit view, which refuses the keys below it as
// Windows refuses a standard user's write below HKLM\SOFTWARE): what the
// other view and the files got is undone. (The browsers' own keys above
// may stay from an earlier test: the uninstall leaves them, as it does.)
TEST(HostRegistrationProgram, AMachineWideInstallRefusedHalfWayLeavesNothingInEitherView) {
    const HostKeysCleared cleared;
    const KeyRoot last{HKEY_LOCAL_MACHINE, KEY_WOW64_64KEY};
    const wchar_t* const refusing = L"Software\\Mozilla\\NativeMessagingHosts";
    ASSERT_FALSE(keyIn(last, refusing)) << "the prefix has Mozilla's NativeMessagingHosts key";
    // Mozilla's own key first, else it would be made volatile too.
    for (const auto& [path, options] : {std::pair<const wchar_t*, DWORD>{L"Software\\Mozilla", 0},
                                        std::pair<const wchar_t*, DWORD>{refusing, REG_OPTION_VOLATILE}}) {
        vontara::ScopedRegKey key;
        ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, path, 0, nullptr, options, KEY_READ | KEY_WOW64_64KEY, nullptr,
                                  key.receive(), nullptr),
                  ERROR_SUCCESS);
    }
    const struct Removed {
        const wchar_t* path;
        ~Removed() { vontara::deleteKeyTree(HKEY_LOCAL_MACHINE, path, KEY_WOW64_64KEY); }
    } removed{refusing};
    ScratchFolder folder{L"bridge machine refused"};
    const std::wstring host = folder / L"KemraBridge.exe";
    ASSERT_TRUE(CopyFileW(binPath(L"KemraBridge.exe").c_str(), host.c_str(), FALSE));

    EXPECT_EQ(runProcess(quoted(host) + L" /installmachine"), static_cast<DWORD>(kChildMustBeVolatile));
    for (const KeyRoot& at : kMachineViews) {
        SCOPED_TRACE(at.view == KEY_WOW64_32KEY ? "32-bit view" : "64-bit view");
        expectNoKeys(at);
        for (const wchar_t* parent :
             {L"Software\\Google\\Chrome\\NativeMessagingHosts", L"Software\\Chromium\\NativeMessagingHosts",
              L"Software\\Microsoft\\Edge\\NativeMessagingHosts"}) {
            EXPECT_FALSE(keyIn(at, parent)) << vontara::utf8FromWide(parent);
        }
    }
    expectNoManifests(folder.path() + L"\\");
}

// The program's exit code, and what it wrote to standard output and (when
// asked) standard error, run with an empty standard input. Otherwise its
// standard error is the test's: under Wine, a file given as the host's
// standard error was seen still open for writing after the host had ended
// (a process of the prefix that the host's start had started, such as its
// services, keeping it), and could not be read.
struct ProgramRun {
    DWORD exitCode = kTimedOut;
    std::optional<std::string> output;
    std::optional<std::string> errors;
};

ProgramRun runWithFiles(const std::wstring& commandLine, const ScratchFolder& folder, bool keepErrors) {
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    const auto open = [&inherit](const std::wstring& path, DWORD access, DWORD disposition) {
        return vontara::ScopedHandle(CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                                                 disposition, FILE_ATTRIBUTE_NORMAL, nullptr));
    };
    ProgramRun run;
    {
        const vontara::ScopedHandle input = open(L"NUL", GENERIC_READ, OPEN_EXISTING);
        const vontara::ScopedHandle output = open(folder / L"stdout", GENERIC_WRITE, CREATE_ALWAYS);
        const vontara::ScopedHandle errors =
            keepErrors ? open(folder / L"stderr", GENERIC_WRITE, CREATE_ALWAYS) : vontara::ScopedHandle();
        if (!input || !output || (keepErrors && !errors)) return run;
        STARTUPINFOW startup = {};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = input.get();
        startup.hStdOutput = output.get();
        startup.hStdError = keepErrors ? errors.get() : GetStdHandle(STD_ERROR_HANDLE);
        std::vector<wchar_t> line(commandLine.begin(), commandLine.end());
        line.push_back(L'\0');
        PROCESS_INFORMATION info = {};
        if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &info)) {
            return run;
        }
        const vontara::ScopedHandle process(info.hProcess);
        CloseHandle(info.hThread);
        if (WaitForSingleObject(process.get(), 30000) != WAIT_OBJECT_0) {
            TerminateProcess(process.get(), kTimedOut);
            WaitForSingleObject(process.get(), 5000);
        }
        GetExitCodeProcess(process.get(), &run.exitCode);
    }
    run.output = readWholeFile(folder / L"stdout");
    if (keepErrors) run.errors = readWholeFile(folder / L"stderr");
    return run;
}

// A switch other than /install, /uninstall, /installmachine or
// /uninstallmachine alone is a usage error
// (ERROR_INVALID_PARAMETER, the usage on standard error); the browsers' own
// argument lists still start the host, which ends at the end of its input.
TEST(HostRegistrationProgram, AnyOtherSwitchIsAUsageErrorButTheBrowsersArgumentsStartTheHost) {
    ScratchFolder folder{L"bridge usage"};
    const std::wstring host = folder / L"KemraBridge.exe";
    ASSERT_TRUE(CopyFileW(binPath(L"KemraBridge.exe").c_str(), host.c_str(), FALSE));
    const struct {
        const wchar_t* arguments;
        DWORD exitCode;
    } cases[] = {
        {L"/install now", ERROR_INVALID_PARAMETER},
        {L"/UNINSTALL /install", ERROR_INVALID_PARAMETER},
        {L"/help", ERROR_INVALID_PARAMETER},
        {L"/?", ERROR_INVALID_PARAMETER},
        {L"/installs", ERROR_INVALID_PARAMETER},
        {L"/installmachine now", ERROR_INVALID_PARAMETER},
        {L"/uninstallmachine /uninstall", ERROR_INVALID_PARAMETER},
        {L"/install machine", ERROR_INVALID_PARAMETER},
        {L"/installmachines", ERROR_INVALID_PARAMETER},
        {L"/ chrome-extension://bdcpkojmpcaegihobkadpacohjlckpod/", ERROR_INVALID_PARAMETER},
        {L"", ERROR_SUCCESS},
        {L"chrome-extension://bdcpkojmpcaegihobkadpacohjlckpod/ --parent-window=0", ERROR_SUCCESS},
        {L"chrome-extension://bdcpkojmpcaegihobkadpacohjlckpod/ /install", ERROR_SUCCESS},
        {L"\"C:\\Program Files\\Vontara\\vontara.kemra_bridge-firefox.json\" web-hook@vontara", ERROR_SUCCESS},
        // Firefox running the host through Wine gives a Unix path.
        {L"/home/u/.mozilla/native-messaging-hosts/vontara.kemra_bridge.json web-hook@vontara", ERROR_SUCCESS},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(vontara::utf8FromWide(c.arguments));
        const bool usage = c.exitCode == ERROR_INVALID_PARAMETER;
        const ProgramRun run = runWithFiles(quoted(host) + L" " + c.arguments, folder, usage);
        EXPECT_EQ(run.exitCode, c.exitCode);
        EXPECT_EQ(run.output, std::optional<std::string>(""));
        if (usage) {
            ASSERT_TRUE(run.errors);
            EXPECT_EQ(run.errors->rfind("Usage: KemraBridge.exe /install | /uninstall\r\n", 0), 0u) << *run.errors;
        }
    }
    // None of them installed anything.
    expectNoManifests(folder.path() + L"\\");
    expectNoKeys({HKEY_CURRENT_USER, 0});
    for (const KeyRoot& at : kMachineViews) expectNoKeys(at);
}

}  // namespace
