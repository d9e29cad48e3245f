// skin.exe's dialog beside a client that refuses its messages, for the dialog
// tests: the same run as skin.exe with a package path, except that every post
// to the client fails as user interface privilege isolation makes it fail.
//
// Since Windows Vista a thread may post only to threads of processes at a
// lower or equal integrity level (user interface privilege isolation): to a
// client started elevated, PostMessageW fails and GetLastError gives
// ERROR_ACCESS_DENIED (5), as the PostMessageW reference describes under
// hWnd and in its remarks. Wine has no integrity levels, so this post
// function stands in for such a client.
//
// Usage: skin_refused_posts.exe "PACKAGE"
#include <windows.h>
#include <commctrl.h>

#include "installer/CommandLine.h"
#include "installer/InstallerDialog.h"
#include "installer/InstallerState.h"

namespace {

BOOL WINAPI refusedPost(HWND, UINT, WPARAM, LPARAM) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    InitCommonControls();
    resetInstallerState();
    runInstallerDialog(commandLineTail(GetCommandLineW()), refusedPost);
    return 0;
}
