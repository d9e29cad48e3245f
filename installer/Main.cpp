// Entry of the skin installer: one pass, one run mode per invocation.
#include <windows.h>
#include <commctrl.h>

#include "common/ExceptionBoundary.h"
#include "installer/CommandLine.h"
#include "installer/InstallerDialog.h"
#include "installer/InstallerState.h"
#include "installer/SkinFileAssociation.h"

namespace {

constexpr wchar_t kUsageCaption[] = L"Vontara Skin Installer";
constexpr wchar_t kUsageText[] =
    L"Vontara Skin Installer 1.0.12.7\n\n"
    L"Double-click on a Vontara Skin File to use the Vontara Skin Installer.";

int run() {
    InitCommonControls();
    resetInstallerState();

    // The tail is split here rather than taken from the start-up code, so the
    // rule is ours and the same on every run time.
    const std::wstring_view tail = commandLineTail(GetCommandLineW());

    int exitCode = 0;
    switch (chooseRunMode(tail)) {
    case RunMode::Usage: MessageBoxW(nullptr, kUsageText, kUsageCaption, MB_OK | MB_ICONINFORMATION); break;
    case RunMode::RegisterAssociation: exitCode = registerSkinFileAssociation(); break;
    case RunMode::RemoveAssociation: exitCode = removeSkinFileAssociation(); break;
    case RunMode::InstallPackage: runInstallerDialog(tail); break;
    }
    return exitCode;
}

}  // namespace

// No exception leaves the program: one (in practice an allocation failure)
// ends the run with ERROR_NOT_ENOUGH_MEMORY as its exit code.
int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    return vontara::resultOrFailure(static_cast<int>(ERROR_NOT_ENOUGH_MEMORY), run);
}
