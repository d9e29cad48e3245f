// The .sks association, in-process, with HKCU redirected to a sandbox.
#include <gtest/gtest.h>

#include <windows.h>
#include <shlobj.h>

#include <optional>
#include <string>
#include <vector>

#include "common/ModulePath.h"
#include "tests/support/RegistrySandbox.h"
#include "common/ScopedWin.h"
#include "installer/SkinFileAssociation.h"
#include "tests/installer/association_keys.h"

namespace {

using namespace testing_support;
using namespace association_keys;

std::wstring programPath() {
    std::wstring path;
    EXPECT_EQ(vontara::getModulePath(nullptr, path), static_cast<DWORD>(ERROR_SUCCESS));
    return path;
}

class SkinFileAssociation : public ::testing::Test {
protected:
    RegistrySandbox sandbox;

    void expectRegistered() { expectRegisteredFor(programPath()); }
};

TEST_F(SkinFileAssociation, RegisteringTwiceGivesTheSameKeys) {
    EXPECT_EQ(registerSkinFileAssociation(), 0);
    expectRegistered();
    EXPECT_EQ(registerSkinFileAssociation(), 0);
    expectRegistered();
    EXPECT_EQ(subkeyNames(HKEY_CURRENT_USER, kProgId + L"\\shell").size(), 2u);
}

TEST_F(SkinFileAssociation, RemovingLeavesNoneOfTheKeys) {
    ASSERT_EQ(registerSkinFileAssociation(), 0);
    EXPECT_EQ(removeSkinFileAssociation(), 0);
    EXPECT_FALSE(keyExists(HKEY_CURRENT_USER, kClasses + L"\\.sks"));
    EXPECT_FALSE(keyExists(HKEY_CURRENT_USER, kProgId));
    EXPECT_TRUE(keyExists(HKEY_CURRENT_USER, kClasses));
}

TEST_F(SkinFileAssociation, RemovingWithNothingRegisteredSucceeds) {
    EXPECT_EQ(removeSkinFileAssociation(), 0);
    EXPECT_FALSE(keyExists(HKEY_CURRENT_USER, kProgId));
}

TEST_F(SkinFileAssociation, RemovalKeepsKeysThatGainedSubkeys) {
    ASSERT_EQ(registerSkinFileAssociation(), 0);
    createKey(HKEY_CURRENT_USER, kProgId + L"\\shell\\print\\command");
    createKey(HKEY_CURRENT_USER, kClasses + L"\\.sks\\ShellNew");

    EXPECT_EQ(removeSkinFileAssociation(), 0);
    EXPECT_FALSE(keyExists(HKEY_CURRENT_USER, kProgId + L"\\shell\\open"));
    EXPECT_FALSE(keyExists(HKEY_CURRENT_USER, kProgId + L"\\shell\\skininstall"));
    EXPECT_FALSE(keyExists(HKEY_CURRENT_USER, kProgId + L"\\DefaultIcon"));
    EXPECT_TRUE(keyExists(HKEY_CURRENT_USER, kProgId + L"\\shell\\print\\command"));
    EXPECT_TRUE(keyExists(HKEY_CURRENT_USER, kProgId + L"\\shell"));
    EXPECT_TRUE(keyExists(HKEY_CURRENT_USER, kProgId));
    EXPECT_TRUE(keyExists(HKEY_CURRENT_USER, kClasses + L"\\.sks"));
    EXPECT_FALSE(defaultOf(kExtension).has_value()) << "our default value goes all the same";
}

TEST_F(SkinFileAssociation, RegisteringKeepsAnotherProgramsOpenWithValue) {
    writeValue(HKEY_CURRENT_USER, kOpenWith, L"Other.Editor", REG_NONE, nullptr, 0);
    ASSERT_EQ(registerSkinFileAssociation(), 0);
    expectRegistered();
    EXPECT_EQ(valueNames(HKEY_CURRENT_USER, kOpenWith),
              (std::vector<std::wstring>{L"Other.Editor", L"Vontara.SkinFile"}));
}

// After registration another program (or the user) changed the extension's
// key; removal takes our values and keys and leaves everything else.
TEST_F(SkinFileAssociation, RemovalTakesOnlyWhatIsOurs) {
    const struct {
        const char* what;
        void (*change)();
        bool extensionStays;
        std::optional<std::wstring> defaultAfter;
        std::vector<std::wstring> extensionValuesAfter;  // the default value shows as ""
        bool openWithStays;
        std::vector<std::wstring> openWithValuesAfter;
        // clang-format off
    } cases[] = {
        {"nothing changed", [] {}, false, std::nullopt, {}, false, {}},
        {"another program's Open with value",
         [] { writeValue(HKEY_CURRENT_USER, kOpenWith, L"Other.Editor", REG_NONE, nullptr, 0); }, true,
         std::nullopt, {}, true, {L"Other.Editor"}},
        {"a subkey of the Open with key", [] { createKey(HKEY_CURRENT_USER, kOpenWith + L"\\Other"); }, true,
         std::nullopt, {}, true, {}},
        {"another program took the default", [] { writeString(HKEY_CURRENT_USER, kExtension, L"", L"Other.Skin"); },
         true, L"Other.Skin", {L""}, false, {}},
        {"a default that only begins with our ProgID",
         [] { writeString(HKEY_CURRENT_USER, kExtension, L"", L"Vontara.SkinFile.2"); }, true,
         L"Vontara.SkinFile.2", {L""}, false, {}},
        {"an empty default", [] { writeString(HKEY_CURRENT_USER, kExtension, L"", L""); }, true, L"", {L""}, false,
         {}},
        {"our ProgID in other letter case",
         [] { writeString(HKEY_CURRENT_USER, kExtension, L"", L"VONTARA.SKINFILE"); }, false, std::nullopt, {},
         false, {}},
        {"another value of the extension",
         [] { writeString(HKEY_CURRENT_USER, kExtension, L"Content Type", L"application/zip"); }, true,
         std::nullopt, {L"Content Type"}, false, {}},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(registerSkinFileAssociation(), 0);
        c.change();

        EXPECT_EQ(removeSkinFileAssociation(), 0);
        EXPECT_FALSE(keyExists(HKEY_CURRENT_USER, kProgId));
        EXPECT_EQ(keyExists(HKEY_CURRENT_USER, kExtension), c.extensionStays);
        EXPECT_EQ(defaultOf(kExtension), c.defaultAfter);
        EXPECT_EQ(valueNames(HKEY_CURRENT_USER, kExtension), c.extensionValuesAfter);
        EXPECT_EQ(keyExists(HKEY_CURRENT_USER, kOpenWith), c.openWithStays);
        EXPECT_EQ(valueNames(HKEY_CURRENT_USER, kOpenWith), c.openWithValuesAfter);
        deleteTree(HKEY_CURRENT_USER, kExtension);
    }
}

// A window of this process that the shell tells of association changes, as
// it tells Explorer's windows; counts the notices.
class AssociationListener {
public:
    static constexpr UINT kNotice = WM_APP + 1;

    AssociationListener() {
        window_ = CreateWindowExW(0, L"STATIC", nullptr, 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
        EXPECT_NE(window_, nullptr);
        SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
        previous_ = reinterpret_cast<WNDPROC>(
            SetWindowLongPtrW(window_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&AssociationListener::procedure)));
        SHChangeNotifyEntry everything = {nullptr, TRUE};
        registration_ = SHChangeNotifyRegister(window_, SHCNRF_ShellLevel | SHCNRF_InterruptLevel, SHCNE_ASSOCCHANGED,
                                               kNotice, 1, &everything);
        EXPECT_NE(registration_, 0u);
    }
    ~AssociationListener() {
        SHChangeNotifyDeregister(registration_);
        DestroyWindow(window_);
    }
    AssociationListener(const AssociationListener&) = delete;
    AssociationListener& operator=(const AssociationListener&) = delete;

    // The notices that arrived so far.
    int notices() {
        MSG message;
        while (PeekMessageW(&message, window_, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
        return notices_;
    }

private:
    static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        auto* self = reinterpret_cast<AssociationListener*>(GetWindowLongPtrW(window, GWLP_USERDATA));
        if (message == kNotice) {
            if ((static_cast<LONG>(lParam) & SHCNE_ASSOCCHANGED) != 0) ++self->notices_;
            return 0;
        }
        return CallWindowProcW(self->previous_, window, message, wParam, lParam);
    }

    HWND window_ = nullptr;
    WNDPROC previous_ = nullptr;
    ULONG registration_ = 0;
    int notices_ = 0;
};

TEST_F(SkinFileAssociation, BothDirectionsTellTheShell) {
    AssociationListener listener;
    ASSERT_EQ(listener.notices(), 0);
    ASSERT_EQ(registerSkinFileAssociation(), 0);
    EXPECT_EQ(listener.notices(), 1) << "registration";
    EXPECT_EQ(removeSkinFileAssociation(), 0);
    EXPECT_EQ(listener.notices(), 2) << "removal";
    EXPECT_EQ(removeSkinFileAssociation(), 0);
    EXPECT_EQ(listener.notices(), 3) << "removal with nothing to remove";
}

TEST_F(SkinFileAssociation, FirstKeyThatCannotBeCreatedEndsRegistration) {
    // A volatile ProgID key refuses its (non-volatile) DefaultIcon child.
    createKey(HKEY_CURRENT_USER, kClasses);
    createVolatileKey(HKEY_CURRENT_USER, kProgId);

    EXPECT_EQ(registerSkinFileAssociation(), kChildMustBeVolatile);
    EXPECT_EQ(defaultOf(kClasses + L"\\.sks"), L"Vontara.SkinFile");  // written before it stay
    EXPECT_EQ(defaultOf(kProgId), L"Vontara Skin File");
    EXPECT_FALSE(keyExists(HKEY_CURRENT_USER, kProgId + L"\\DefaultIcon"));
    EXPECT_FALSE(keyExists(HKEY_CURRENT_USER, kProgId + L"\\shell"));
}

// With HKCU standing for a key deleted under its handle, every open,
// creation and deletion fails, as on Windows under a key whose rights refuse
// the user.
TEST_F(SkinFileAssociation, AFailureThatIsNoAbsenceIsReportedBothWays) {
    const vontara::ScopedRegKey gone = openDeletedKey();
    const RootStandIn standIn(sandbox, HKEY_CURRENT_USER, gone.get());
    EXPECT_EQ(registerSkinFileAssociation(), ERROR_KEY_DELETED);
    EXPECT_EQ(removeSkinFileAssociation(), ERROR_KEY_DELETED);
}

// What is missing already is removed: no failure, whichever part of the
// association a failed registration or the user left behind.
TEST_F(SkinFileAssociation, RemovingWhatIsPartlyThereSucceeds) {
    const struct {
        const char* what;
        std::vector<std::wstring> keys;  // created empty before the removal
    } cases[] = {
        {"the extension's key alone", {kExtension}},
        {"an empty Open with key", {kOpenWith}},
        {"the ProgID without its verbs", {kProgId, kProgId + L"\\DefaultIcon"}},
        {"one verb's key without its command", {kProgId + L"\\shell\\open"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (const std::wstring& key : c.keys) createKey(HKEY_CURRENT_USER, key);
        EXPECT_EQ(removeSkinFileAssociation(), 0);
        EXPECT_FALSE(keyExists(HKEY_CURRENT_USER, kExtension));
        EXPECT_FALSE(keyExists(HKEY_CURRENT_USER, kProgId));
    }
}

// A registry link key holds no value but its link: the key opens (an empty
// subkey names the key itself, not what it links to), the write is refused,
// as a key whose rights let the user open it but not set its values refuses
// it on Windows (ERROR_ACCESS_DENIED; Wine enforces no rights).
TEST_F(SkinFileAssociation, AValueThatCannotBeSetIsReported) {
    vontara::ScopedRegKey link;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, L"Link", 0, nullptr, REG_OPTION_VOLATILE | REG_OPTION_CREATE_LINK,
                              KEY_READ | DELETE, nullptr, link.receive(), nullptr),
              ERROR_SUCCESS);
    {
        const RootStandIn standIn(sandbox, HKEY_CURRENT_USER, link.get());
        EXPECT_EQ(setKeyDefaultValue(L"", L"text"), ERROR_ACCESS_DENIED);
    }
    EXPECT_EQ(RegDeleteKeyW(link.get(), L""), ERROR_SUCCESS);  // a link is removed through its own handle
}

// The two steps: setting a key's default value, and deleting a key that has
// no subkeys; the opening's code for a key that is missing.
TEST_F(SkinFileAssociation, HelpersReportTheirCalls) {
    EXPECT_EQ(deleteUserKey(L"SOFTWARE\\Classes\\NoSuchKey"), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(setKeyDefaultValue(L"SOFTWARE\\Classes\\Probe", L"text"), 0);
    EXPECT_EQ(defaultOf(kClasses + L"\\Probe"), L"text");
    createKey(HKEY_CURRENT_USER, kClasses + L"\\Probe\\Child");
    EXPECT_EQ(deleteUserKey(L"SOFTWARE\\Classes\\Probe"), 0);  // kept for its subkey
    EXPECT_TRUE(keyExists(HKEY_CURRENT_USER, kClasses + L"\\Probe"));
    EXPECT_EQ(deleteUserKey(L"SOFTWARE\\Classes\\Probe\\Child"), 0);
    EXPECT_EQ(deleteUserKey(L"SOFTWARE\\Classes\\Probe"), 0);
    EXPECT_FALSE(keyExists(HKEY_CURRENT_USER, kClasses + L"\\Probe"));

    const vontara::ScopedRegKey gone = openDeletedKey();
    const RootStandIn standIn(sandbox, HKEY_CURRENT_USER, gone.get());
    EXPECT_EQ(setKeyDefaultValue(L"SOFTWARE\\Classes\\Probe", L"text"), ERROR_KEY_DELETED);
    EXPECT_EQ(deleteUserKey(L"SOFTWARE\\Classes\\Probe"), ERROR_KEY_DELETED);
}

}  // namespace
