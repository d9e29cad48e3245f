// KemraBridge.exe /install and /uninstall: the host manifests' contents, the
// four keys of the current user, failures that undo exactly what they wrote,
// and the program itself in a folder whose name needs care.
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

// Both manifests as the browsers read them, for a host at hostPath.
void expectManifests(const std::wstring& hostPath) {
    // The two differ only in how they name the callers allowed.
    const auto manifest = [path = vontara::utf8FromWide(hostPath)](const char* allowedKey, const char* allowed) {
        return json({{"name", "vontara.kemra_bridge"},
                     {"description", "Hands downloads and links from the browser to Vontara"},
                     {"path", path},
                     {"type", "stdio"},
                     {allowedKey, {allowed}}});
    };
    EXPECT_EQ(readJson(bridge::chromiumManifestPath(hostPath)), manifest("allowed_origins", kOrigin));
    EXPECT_EQ(readJson(bridge::firefoxManifestPath(hostPath)), manifest("allowed_extensions", kAddOn));
}

void expectKeys(const std::wstring& hostPath) {
    for (const wchar_t* key : {kChromeKey, kChromiumKey, kEdgeKey}) {
        EXPECT_EQ(readString(HKEY_CURRENT_USER, key, L""), bridge::chromiumManifestPath(hostPath)) << key;
    }
    EXPECT_EQ(readString(HKEY_CURRENT_USER, kFirefoxKey, L""), bridge::firefoxManifestPath(hostPath));
}

void expectNothingLeft(const std::wstring& hostPath) {
    for (const wchar_t* key : {kChromeKey, kChromiumKey, kEdgeKey, kFirefoxKey}) {
        EXPECT_FALSE(keyExists(HKEY_CURRENT_USER, key)) << key;
    }
    EXPECT_FALSE(fileExists(bridge::chromiumManifestPath(hostPath)));
    EXPECT_FALSE(fileExists(bridge::firefoxManifestPath(hostPath)));
}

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

class HostRegistration : public ::testing::Test {
protected:
    RegistrySandbox sandbox;
    ScratchFolder folder{L"bridge 'it''s' \u00DCber \u20AC"};
    std::wstring hostPath = folder / L"KemraBridge.exe";
};

TEST_F(HostRegistration, InstallWritesBothManifestsAndTheFourKeysAndUninstallRemovesExactlyThose) {
    // Neighbours that are not ours stay.
    writeString(HKEY_CURRENT_USER, L"Software\\Google\\Chrome\\NativeMessagingHosts\\other.host", L"", L"C:\\o.json");
    ASSERT_TRUE(writeWholeFile(folder / L"other.json", "{}"));

    ASSERT_EQ(bridge::installHost(hostPath), static_cast<DWORD>(ERROR_SUCCESS));
    expectManifests(hostPath);
    expectKeys(hostPath);
    // Again over the first: the same result.
    ASSERT_EQ(bridge::installHost(hostPath), static_cast<DWORD>(ERROR_SUCCESS));
    expectManifests(hostPath);

    ASSERT_EQ(bridge::uninstallHost(hostPath), static_cast<DWORD>(ERROR_SUCCESS));
    expectNothingLeft(hostPath);
    EXPECT_TRUE(keyExists(HKEY_CURRENT_USER, L"Software\\Google\\Chrome\\NativeMessagingHosts\\other.host"));
    EXPECT_TRUE(fileExists(folder / L"other.json"));
    // Nothing left to remove is no error.
    EXPECT_EQ(bridge::uninstallHost(hostPath), static_cast<DWORD>(ERROR_SUCCESS));
}

TEST_F(HostRegistration, AFailedInstallReportsTheErrorAndLeavesNothing) {
    // A volatile browser key refuses the keys below it (Wine enforces no
    // access rights; on Windows a key the user may not write fails the same way).
    deleteTree(HKEY_CURRENT_USER, L"Software\\Microsoft\\Edge");
    createVolatileKey(HKEY_CURRENT_USER, L"Software\\Microsoft\\Edge");
    EXPECT_EQ(bridge::installHost(hostPath), static_cast<DWORD>(kChildMustBeVolatile));
    expectNothingLeft(hostPath);

    // A folder that does not exist: the first manifest fails.
    const std::wstring nowhere = folder / L"missing\\KemraBridge.exe";
    EXPECT_EQ(bridge::installHost(nowhere), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
    expectNothingLeft(nowhere);

    // An unpaired surrogate cannot be written as UTF-8.
    EXPECT_EQ(bridge::installHost(folder / L"a\xD800.exe"), static_cast<DWORD>(ERROR_NO_UNICODE_TRANSLATION));
}

TEST_F(HostRegistration, AFailedFirstStepLeavesAnEarlierInstallAsItWas) {
    // An administrator's install, then a standard user's /install in the same
    // folder: on Windows the folder's rights refuse the first manifest with
    // ERROR_ACCESS_DENIED. Wine enforces no rights (nor the read-only
    // attribute against CREATE_ALWAYS); a manifest held open without write
    // sharing refuses the write the same way, with ERROR_SHARING_VIOLATION.
    ASSERT_EQ(bridge::installHost(hostPath), static_cast<DWORD>(ERROR_SUCCESS));
    {
        const vontara::ScopedHandle held(CreateFileW(bridge::chromiumManifestPath(hostPath).c_str(), GENERIC_READ,
                                                     FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
        ASSERT_TRUE(held);
        EXPECT_EQ(bridge::installHost(hostPath), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    }
    expectManifests(hostPath);
    expectKeys(hostPath);
}

TEST_F(HostRegistration, AFailureHalfWayPutsBackWhatWasThereAndRemovesWhatItCreated) {
    // Before: Chrome's key names another install's manifest, Chromium's key
    // has no default value but one of its own, the Chromium manifest holds
    // other text; the Firefox manifest and key are missing. Edge's volatile
    // key then refuses the third key.
    const std::wstring earlierChrome = L"C:\\Program Files\\Vontara\\vontara.kemra_bridge-chromium.json";
    writeString(HKEY_CURRENT_USER, kChromeKey, L"", earlierChrome);
    writeString(HKEY_CURRENT_USER, kChromiumKey, L"note", L"kept");
    ASSERT_TRUE(writeWholeFile(bridge::chromiumManifestPath(hostPath), "earlier"));
    deleteTree(HKEY_CURRENT_USER, L"Software\\Microsoft\\Edge");
    createVolatileKey(HKEY_CURRENT_USER, L"Software\\Microsoft\\Edge");

    EXPECT_EQ(bridge::installHost(hostPath), static_cast<DWORD>(kChildMustBeVolatile));
    EXPECT_EQ(readString(HKEY_CURRENT_USER, kChromeKey, L""), earlierChrome);
    EXPECT_EQ(valueNames(HKEY_CURRENT_USER, kChromiumKey), std::vector<std::wstring>{L"note"});
    EXPECT_EQ(readWholeFile(bridge::chromiumManifestPath(hostPath)), std::optional<std::string>("earlier"));
    EXPECT_FALSE(fileExists(bridge::firefoxManifestPath(hostPath)));
    EXPECT_FALSE(keyExists(HKEY_CURRENT_USER, kEdgeKey));
    EXPECT_FALSE(keyExists(HKEY_CURRENT_USER, kFirefoxKey));
}

TEST_F(HostRegistration, UninstallLeavesWhatASecondCopyInstalled) {
    // The second /install pointed the four keys at its own manifests: they
    // are the second copy's, and so are its manifests.
    ScratchFolder second{L"second copy"};
    const std::wstring secondHost = second / L"KemraBridge.exe";
    ASSERT_EQ(bridge::installHost(hostPath), static_cast<DWORD>(ERROR_SUCCESS));
    ASSERT_EQ(bridge::installHost(secondHost), static_cast<DWORD>(ERROR_SUCCESS));

    EXPECT_EQ(bridge::uninstallHost(hostPath), static_cast<DWORD>(ERROR_SUCCESS));
    expectKeys(secondHost);
    expectManifests(secondHost);
    // This copy's manifests, which no key names any more, go.
    EXPECT_FALSE(fileExists(bridge::chromiumManifestPath(hostPath)));
    EXPECT_FALSE(fileExists(bridge::firefoxManifestPath(hostPath)));

    EXPECT_EQ(bridge::uninstallHost(secondHost), static_cast<DWORD>(ERROR_SUCCESS));
    expectNothingLeft(secondHost);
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

// A key is this copy's when it names this copy's manifest and that manifest's
// path names this program; what is not stays as it is. Each case changes
// Chrome's key or the Chromium manifest after an install; the Firefox key
// and manifest are ours throughout and go.
TEST_F(HostRegistration, UninstallRemovesAKeyOrManifestOnlyWhenItIsThisCopys) {
    const std::wstring manifestPath = bridge::chromiumManifestPath(hostPath);
    const std::string ourManifest = bridge::chromiumHostManifest(vontara::utf8FromWide(hostPath));
    const struct {
        const char* name;
        std::optional<std::wstring> chromeKey;       // the key's new default value
        std::optional<std::string> chromiumManifest;  // the manifest's new text
        bool chromeKeyStays;
        bool chromiumManifestStays;  // and with it the Chromium and Edge keys that name it
    } cases[] = {
        {"the manifest names another program", std::nullopt,
         bridge::chromiumHostManifest("C:\\Program Files\\Vontara\\KemraBridge.exe"), true, true},
        {"the key names another manifest", L"C:\\Program Files\\Vontara\\vontara.kemra_bridge-chromium.json",
         std::nullopt, true, false},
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
        ASSERT_EQ(bridge::installHost(hostPath), static_cast<DWORD>(ERROR_SUCCESS));
        if (c.chromeKey) writeString(HKEY_CURRENT_USER, kChromeKey, L"", *c.chromeKey);
        if (c.chromiumManifest) {
            ASSERT_TRUE(writeWholeFile(manifestPath, *c.chromiumManifest));
        }
        const std::optional<std::wstring> chromeBefore = readString(HKEY_CURRENT_USER, kChromeKey, L"");
        const std::optional<std::string> manifestBefore = readWholeFile(manifestPath);

        EXPECT_EQ(bridge::uninstallHost(hostPath), static_cast<DWORD>(ERROR_SUCCESS));
        EXPECT_EQ(keyExists(HKEY_CURRENT_USER, kChromeKey), c.chromeKeyStays);
        if (c.chromeKeyStays) {
            EXPECT_EQ(readString(HKEY_CURRENT_USER, kChromeKey, L""), chromeBefore);
        }
        EXPECT_EQ(keyExists(HKEY_CURRENT_USER, kChromiumKey), c.chromiumManifestStays);
        EXPECT_EQ(keyExists(HKEY_CURRENT_USER, kEdgeKey), c.chromiumManifestStays);
        EXPECT_EQ(readWholeFile(manifestPath), c.chromiumManifestStays ? manifestBefore : std::nullopt);
        EXPECT_FALSE(keyExists(HKEY_CURRENT_USER, kFirefoxKey));
        EXPECT_FALSE(fileExists(bridge::firefoxManifestPath(hostPath)));
    }
}

TEST_F(HostRegistration, UninstallRemovesAHostKeyWithKeysBelowIt) {
    ASSERT_EQ(bridge::installHost(hostPath), static_cast<DWORD>(ERROR_SUCCESS));
    writeString(HKEY_CURRENT_USER, std::wstring(kChromeKey) + L"\\added\\deeper", L"note", L"x");
    EXPECT_EQ(bridge::uninstallHost(hostPath), static_cast<DWORD>(ERROR_SUCCESS));
    expectNothingLeft(hostPath);
}

TEST_F(HostRegistration, AManifestThatCannotBeDeletedIsReportedAfterItsKeysAreGone) {
    // Held open without delete sharing, as a reader such as a virus scanner may.
    ASSERT_EQ(bridge::installHost(hostPath), static_cast<DWORD>(ERROR_SUCCESS));
    const vontara::ScopedHandle held(CreateFileW(bridge::firefoxManifestPath(hostPath).c_str(), GENERIC_READ,
                                                 FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(held);
    EXPECT_EQ(bridge::uninstallHost(hostPath), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    for (const wchar_t* key : {kChromeKey, kChromiumKey, kEdgeKey, kFirefoxKey}) {
        EXPECT_FALSE(keyExists(HKEY_CURRENT_USER, key)) << key;
    }
    EXPECT_FALSE(fileExists(bridge::chromiumManifestPath(hostPath)));
}

// A registry link whose target is missing, at root\path: RegDeleteTreeW
// cannot open it and fails, leaving the keys above it. It stands for a subkey
// whose rights refuse deletion on Windows (ERROR_ACCESS_DENIED there), which
// Wine cannot produce: it enforces no rights.
class UndeletableSubkey {
public:
    UndeletableSubkey(HKEY root, std::wstring path) : root_(root), path_(std::move(path)) {
        vontara::ScopedRegKey link;
        const LONG created = RegCreateKeyExW(root_, path_.c_str(), 0, nullptr,
                                             REG_OPTION_CREATE_LINK | REG_OPTION_VOLATILE,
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

TEST_F(HostRegistration, AKeyThatCannotBeDeletedKeepsTheManifestItNames) {
    ASSERT_EQ(bridge::installHost(hostPath), static_cast<DWORD>(ERROR_SUCCESS));
    {
        const UndeletableSubkey blocker(HKEY_CURRENT_USER, std::wstring(kChromeKey) + L"\\blocked");
        // RegDeleteTreeW's own code; the key it names is still there.
        EXPECT_EQ(bridge::uninstallHost(hostPath), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
        // Chrome's key still names the Chromium manifest, which stays; the rest goes.
        EXPECT_EQ(readString(HKEY_CURRENT_USER, kChromeKey, L""), bridge::chromiumManifestPath(hostPath));
        EXPECT_TRUE(fileExists(bridge::chromiumManifestPath(hostPath)));
        for (const wchar_t* key : {kChromiumKey, kEdgeKey, kFirefoxKey}) {
            EXPECT_FALSE(keyExists(HKEY_CURRENT_USER, key)) << key;
        }
        EXPECT_FALSE(fileExists(bridge::firefoxManifestPath(hostPath)));
    }
    // Once the key can go, the next /uninstall takes the rest.
    EXPECT_EQ(bridge::uninstallHost(hostPath), static_cast<DWORD>(ERROR_SUCCESS));
    expectNothingLeft(hostPath);
}

// /install creates the NativeMessagingHosts keys where they are missing;
// /uninstall removes those it leaves empty, and no key above them, which the
// browser may own.
TEST_F(HostRegistration, UninstallRemovesTheNativeMessagingHostsKeysItLeavesEmpty) {
    writeString(HKEY_CURRENT_USER, L"Software\\Google\\Chrome\\NativeMessagingHosts\\other.host", L"", L"C:\\o.json");
    writeString(HKEY_CURRENT_USER, L"Software\\Chromium\\NativeMessagingHosts", L"note", L"kept");
    ASSERT_EQ(bridge::installHost(hostPath), static_cast<DWORD>(ERROR_SUCCESS));
    ASSERT_EQ(bridge::uninstallHost(hostPath), static_cast<DWORD>(ERROR_SUCCESS));

    EXPECT_EQ(subkeyNames(HKEY_CURRENT_USER, L"Software\\Google\\Chrome\\NativeMessagingHosts"),
              std::vector<std::wstring>{L"other.host"});
    EXPECT_EQ(valueNames(HKEY_CURRENT_USER, L"Software\\Chromium\\NativeMessagingHosts"),
              std::vector<std::wstring>{L"note"});
    for (const wchar_t* browser : {L"Software\\Microsoft\\Edge", L"Software\\Mozilla"}) {
        EXPECT_FALSE(keyExists(HKEY_CURRENT_USER, std::wstring(browser) + L"\\NativeMessagingHosts")) << browser;
        EXPECT_TRUE(keyExists(HKEY_CURRENT_USER, browser)) << browser;
    }
}

TEST_F(HostRegistration, AFailedInstallRemovesTheNativeMessagingHostsKeysItCreated) {
    // Chrome's and Chromium's keys are written, Edge's volatile key refuses
    // the third. (Software\Microsoft first: a volatile key's missing parents
    // are made volatile too, and would refuse the other browsers' keys.)
    createKey(HKEY_CURRENT_USER, L"Software\\Microsoft");
    createVolatileKey(HKEY_CURRENT_USER, L"Software\\Microsoft\\Edge");
    EXPECT_EQ(bridge::installHost(hostPath), static_cast<DWORD>(kChildMustBeVolatile));
    expectNothingLeft(hostPath);
    for (const wchar_t* browser : {L"Software\\Google\\Chrome", L"Software\\Chromium"}) {
        EXPECT_FALSE(keyExists(HKEY_CURRENT_USER, std::wstring(browser) + L"\\NativeMessagingHosts")) << browser;
        EXPECT_TRUE(keyExists(HKEY_CURRENT_USER, browser)) << browser;
    }
}

// The program in a folder with an apostrophe, blanks and non-ASCII, run with
// the prefix's real current-user keys.
TEST(HostRegistrationProgram, InstallsAndUninstallsBesideItself) {
    ScratchFolder folder{L"bridge 'q' \u00E9\u00DF \u4E2D"};
    const std::wstring host = folder / L"KemraBridge.exe";
    ASSERT_TRUE(CopyFileW(binPath(L"KemraBridge.exe").c_str(), host.c_str(), FALSE));

    EXPECT_EQ(runProcess(quoted(host) + L" /install"), 0u);
    expectManifests(host);
    expectKeys(host);
    EXPECT_EQ(runProcess(quoted(host) + L" /UNINSTALL"), 0u);
    expectNothingLeft(host);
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

// A switch other than /install or /uninstall alone is a usage error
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
    EXPECT_FALSE(fileExists(bridge::chromiumManifestPath(host)));
    EXPECT_FALSE(fileExists(bridge::firefoxManifestPath(host)));
}

}  // namespace
