// A stand-in for the client's main window, in a process of its own: a
// top-level window of class "LumbrelMainWnd" that logs every WM_SYSCOMMAND
// and WM_COMMAND it receives, in arrival order, one line each:
//
//   posted|sent WM_SYSCOMMAND|WM_COMMAND <wParam> <lParam>
//
// Usage: fake_client.exe LOG [maximized]. It ends on WM_CLOSE; a test posts
// that after the installer has gone, so the log is complete when it exits.
#include <windows.h>
#include <shellapi.h>

#include <string>

#include "common/ScopedWin.h"
#include "common/VontaraClient.h"

namespace {

vontara::ScopedHandle logFile;

void logMessage(const char* name, WPARAM wParam, LPARAM lParam) {
    const std::string line = std::string(InSendMessage() ? "sent " : "posted ") + name + " " + std::to_string(wParam) +
                             " " + std::to_string(lParam) + "\r\n";
    DWORD written = 0;
    WriteFile(logFile.get(), line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
}

LRESULT CALLBACK clientWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_SYSCOMMAND: logMessage("WM_SYSCOMMAND", wParam, lParam); break;  // a restore is carried out as usual
    case WM_COMMAND: logMessage("WM_COMMAND", wParam, lParam); return 0;
    case WM_DESTROY: PostQuitMessage(0); return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (argv == nullptr || argc < 2) return 2;
    const bool maximized = argc > 2 && std::wstring(argv[2]) == L"maximized";
    logFile.reset(CreateFileW(argv[1], GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, 0, nullptr));
    LocalFree(argv);
    if (!logFile) return 3;

    WNDCLASSW windowClass = {};
    windowClass.lpfnWndProc = clientWindowProc;
    windowClass.hInstance = instance;
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    windowClass.lpszClassName = vontara::kMainWindowClass;
    if (!RegisterClassW(&windowClass)) return 4;

    HWND window = CreateWindowExW(0, vontara::kMainWindowClass, L"Fake client", WS_OVERLAPPEDWINDOW, 40, 40, 320, 240,
                                  nullptr, nullptr, instance, nullptr);
    if (window == nullptr) return 5;
    ShowWindow(window, maximized ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL);

    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return 0;
}
