// skin.exe's dialog and the DPI awareness Windows gives its window from the
// program's manifest. Expected on Windows: the dialog opens on a package,
// and its window reports per-monitor v2 awareness
// (GetWindowDpiAwarenessContext) on Windows 10 1703 (build 15063) and later,
// system awareness before.
#include <gtest/gtest.h>

#include <windows.h>

#include <memory>
#include <string>

#include "tests/support/ProcessRunner.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/WindowDriver.h"
#include "tests/support/ZipFixture.h"
#include "tests/windows/KitEnvironment.h"

namespace {

using namespace testing_support;
using namespace windows_checks;

// The build number of this Windows, as ntdll reports it (GetVersionEx lies
// to programs without a compatibility manifest).
DWORD windowsBuild() {
    using RtlGetVersion = LONG(WINAPI*)(OSVERSIONINFOW*);
    const auto get = reinterpret_cast<RtlGetVersion>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "RtlGetVersion")));
    OSVERSIONINFOW version = {};
    version.dwOSVersionInfoSize = sizeof version;
    return get && get(&version) == 0 ? version.dwBuildNumber : 0;
}

// skin.exe with its dialog open on a small skin; closed again afterwards.
class OpenDialog {
public:
    OpenDialog() : package_(folder_ / L"skin.sks") {
        EXPECT_TRUE(writeZip(package_, {{"manifest.xml", manifestXml(R"(name="Blue")")}, {"a.png", "A"}}));
        process_ = std::make_unique<ChildProcess>(testing_support::quoted(binPath(L"skin.exe")) + L" " +
                                                  testing_support::quoted(package_));
        if (process_->valid()) dialog_ = waitForWindow(process_->id(), L"#32770", nullptr, 60000);
    }
    ~OpenDialog() {
        if (dialog_) PostMessageW(dialog_, WM_CLOSE, 0, 0);
        if (process_->valid() && !process_->wait(10000)) process_->terminate();
    }
    OpenDialog(const OpenDialog&) = delete;
    OpenDialog& operator=(const OpenDialog&) = delete;

    HWND dialog() const { return dialog_; }

private:
    ScratchFolder folder_{L"awareness"};
    std::wstring package_;
    std::unique_ptr<ChildProcess> process_;
    HWND dialog_ = nullptr;
};

TEST(DpiAwareness, TheDialogOpens) {
    const OpenDialog skin;
    ASSERT_NE(skin.dialog(), nullptr) << "no dialog window";
    EXPECT_NE(windowText(skin.dialog()).find(L"Blue"), std::wstring::npos);
}

TEST(DpiAwareness, TheDialogIsPerMonitorV2AwareFromWindows10Version1703) {
    SKIP_WHERE_WINE_CANNOT_SHOW(WineLimit::DpiAwareness);
    const HMODULE user32 = GetModuleHandleW(L"user32.dll");
    using WindowContext = DPI_AWARENESS_CONTEXT(WINAPI*)(HWND);
    using SameContexts = BOOL(WINAPI*)(DPI_AWARENESS_CONTEXT, DPI_AWARENESS_CONTEXT);
    const auto windowContext = reinterpret_cast<WindowContext>(
        reinterpret_cast<void*>(GetProcAddress(user32, "GetWindowDpiAwarenessContext")));
    const auto same =
        reinterpret_cast<SameContexts>(reinterpret_cast<void*>(GetProcAddress(user32, "AreDpiAwarenessContextsEqual")));
    if (!windowContext || !same) GTEST_SKIP() << "Windows before 10 version 1607 tells no window's awareness";
    const DWORD build = windowsBuild();
    RecordProperty("windows_build", std::to_string(build));

    const OpenDialog skin;
    ASSERT_NE(skin.dialog(), nullptr) << "no dialog window";
    const DPI_AWARENESS_CONTEXT context = windowContext(skin.dialog());
    if (build >= 15063) {
        EXPECT_TRUE(same(context, DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2)) << "build " << build;
    } else {
        EXPECT_TRUE(same(context, DPI_AWARENESS_CONTEXT_SYSTEM_AWARE)) << "build " << build;
    }
}

}  // namespace
