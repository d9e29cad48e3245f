// End to end in the test prefix: the platform's regsvr32 registers the built
// DLL, a JScript file run by cscript creates the hook by its ProgID and hands
// a link over through AddLink, and regsvr32 /u removes it all again. Uses the
// prefix's real registry (see LOCKS).
#include <gtest/gtest.h>

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

#include "common/RegistryKey.h"
#include "tests/support/ProcessRunner.h"
#include "tests/support/RegistrySandbox.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/UrlRecorder.h"
#include "common/VontaraClient.h"
#include "tests/hook/registration_keys.h"
#include "tests/hook/registration_tree.h"

namespace {

using namespace testing_support;
using namespace registration_keys;
using Lines = std::vector<std::wstring>;

std::wstring hookPath() { return binPath(kHookDllName); }

DWORD regsvr32(const std::wstring& options) {
    return runProcess(L"regsvr32.exe /s " + options + L" " + quoted(hookPath()));
}

// Sets the client's hook switch for the test and puts the old state back.
class HookSwitch {
public:
    HookSwitch() : saved_(readValue(HKEY_CURRENT_USER, vontara::kDownloadsKey, vontara::kWebHookEnableValue)) {}
    ~HookSwitch() {
        if (saved_) {
            writeValue(HKEY_CURRENT_USER, vontara::kDownloadsKey, vontara::kWebHookEnableValue, saved_->type,
                       saved_->data.data(), static_cast<DWORD>(saved_->data.size()));
        } else {
            vontara::RegistryKey key;
            if (key.open(HKEY_CURRENT_USER, vontara::kDownloadsKey, KEY_SET_VALUE) == ERROR_SUCCESS) {
                key.deleteValue(vontara::kWebHookEnableValue);
            }
        }
    }
    HookSwitch(const HookSwitch&) = delete;
    HookSwitch& operator=(const HookSwitch&) = delete;

    void set(bool on) {
        writeDword(HKEY_CURRENT_USER, vontara::kDownloadsKey, vontara::kWebHookEnableValue, on ? 1 : 0);
    }

private:
    std::optional<RegValue> saved_;
};

// Creates the hook as the context-menu page does and hands it one link; the
// exit code tells whether the object could be created.
constexpr DWORD kCreationFailed = 2;

std::wstring writeAddLinkScript(const ScratchFolder& folder, const std::string& link) {
    const std::wstring path = folder / L"add link.js";
    writeFileBytes(path,
                   "var hook = null;\r\n"
                   "try { hook = new ActiveXObject(\"Vontara.KemraWebHook.1\"); } catch (e) { hook = null; }\r\n"
                   "if (!hook) WScript.Quit(" +
                       std::to_string(kCreationFailed) +
                       ");\r\n"
                       "hook.AddLink(\"" +
                       link +
                       "\");\r\n"
                       "WScript.Quit(0);\r\n");
    return path;
}

DWORD runScript(const std::wstring& path) { return runProcess(L"cscript.exe //nologo " + quoted(path)); }

class RegistrationProcess : public ::testing::Test {
protected:
    void SetUp() override { browserEvents = registryTree(HKEY_CLASSES_ROOT, kBrowserEventsKey); }
    // Whatever a failed assertion left behind goes.
    void TearDown() override {
        regsvr32(L"/u");
        regsvr32(L"/u /i:user /n");
    }

    Lines browserEvents;
};

TEST_F(RegistrationProcess, RegsvrRegistersAndAScriptHandsALinkToTheClient) {
    ASSERT_FALSE(browserEvents.empty()) << "the prefix registers the browser's event interface";
    ASSERT_EQ(regsvr32(L""), 0u);
    EXPECT_EQ(readString(HKEY_CLASSES_ROOT, kClassKey + L"\\InprocServer32", L""), hookPath());
    EXPECT_EQ(readString(HKEY_CLASSES_ROOT, L"Vontara.KemraWebHook.1\\CLSID", L""),
              L"{0EEDB912-C5FA-486F-8334-57288578C627}");
    EXPECT_EQ(readString(HKEY_CLASSES_ROOT, kLibraryPathKey, L""), hookPath());
    EXPECT_TRUE(keyExists(HKEY_LOCAL_MACHINE, kBrowserHelperKey));
    EXPECT_EQ(readDword(HKEY_CURRENT_USER, kMenuKey, L"Contexts"), 34u);
    EXPECT_EQ(registryTree(HKEY_CLASSES_ROOT, kBrowserEventsKey), browserEvents);

    ScratchFolder folder(L"add-link");
    const std::string link = "http://files.test/some%20file.zip?x=1&y='2'";
    const std::wstring script = writeAddLinkScript(folder, link);
    HookSwitch hookSwitch;
    UrlRecorder recorder;

    hookSwitch.set(true);
    ASSERT_EQ(runScript(script), 0u);
    EXPECT_EQ(recorder.settle(1),
              (std::vector<std::wstring>{L"lumbrel://url:" + std::wstring(link.begin(), link.end())}));

    // Switched off, the object cannot be created and nothing is handed over.
    hookSwitch.set(false);
    EXPECT_EQ(runScript(script), kCreationFailed);
    EXPECT_EQ(recorder.settle(1).size(), 1u);

    ASSERT_EQ(regsvr32(L"/u"), 0u);
    EXPECT_FALSE(keyExists(HKEY_CLASSES_ROOT, kClassKey));
    EXPECT_FALSE(keyExists(HKEY_CLASSES_ROOT, L"Vontara.KemraWebHook.1"));
    EXPECT_FALSE(keyExists(HKEY_CLASSES_ROOT, kLibraryKey));
    EXPECT_FALSE(keyExists(HKEY_LOCAL_MACHINE, kBrowserHelperKey));
    EXPECT_FALSE(keyExists(HKEY_CURRENT_USER, kMenuKey));
    EXPECT_EQ(registryTree(HKEY_CLASSES_ROOT, kBrowserEventsKey), browserEvents);

    // Unregistered, the script cannot create the object either.
    hookSwitch.set(true);
    EXPECT_EQ(runScript(script), kCreationFailed);
}

TEST_F(RegistrationProcess, RegsvrPerUserWritesTheUsersClasses) {
    ASSERT_EQ(regsvr32(L"/i:user /n"), 0u);
    EXPECT_EQ(readString(HKEY_CURRENT_USER, L"Software\\Classes\\" + kClassKey + L"\\InprocServer32", L""), hookPath());
    EXPECT_TRUE(keyExists(HKEY_CURRENT_USER, L"Software\\Classes\\AppID\\" + std::wstring(kHookDllName)));
    EXPECT_FALSE(keyExists(HKEY_CLASSES_ROOT, kClassKey));
    EXPECT_TRUE(keyExists(HKEY_LOCAL_MACHINE, kBrowserHelperKey));
    EXPECT_TRUE(keyExists(HKEY_CURRENT_USER, kMenuKey));
    EXPECT_EQ(registryTree(HKEY_CLASSES_ROOT, kBrowserEventsKey), browserEvents);

    ASSERT_EQ(regsvr32(L"/u /i:user /n"), 0u);
    EXPECT_FALSE(keyExists(HKEY_CURRENT_USER, L"Software\\Classes\\" + kClassKey));
    EXPECT_FALSE(keyExists(HKEY_CURRENT_USER, L"Software\\Classes\\AppID\\" + std::wstring(kHookDllName)));
    EXPECT_FALSE(keyExists(HKEY_LOCAL_MACHINE, kBrowserHelperKey));
    EXPECT_FALSE(keyExists(HKEY_CURRENT_USER, kMenuKey));
    EXPECT_EQ(registryTree(HKEY_CLASSES_ROOT, kBrowserEventsKey), browserEvents);
}

}  // namespace
