// Runs skin.exe on a package and works its dialog as a user would, for
// scripts/run on a machine without a display:
//
//   dialog_driver.exe SKIN.EXE PACKAGE SCREENSHOT.BMP REPORT.TXT
//
// It waits for the dialog, presses Install, saves a picture of the finished
// dialog, presses Close and writes what the dialog said and skin.exe's exit
// code to the report (UTF-8). Returns that exit code, 255 when something
// went wrong.
#include <windows.h>
#include <shellapi.h>

#include <string>
#include <vector>

#include "ScopedWin.h"
#include "resource.h"

namespace {

constexpr int kFailed = 255;

struct Search {
    DWORD processId;
    HWND found;
};

BOOL CALLBACK findDialog(HWND window, LPARAM param) {
    Search& search = *reinterpret_cast<Search*>(param);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    wchar_t className[64] = {};
    GetClassNameW(window, className, 64);
    if (owner == search.processId && IsWindowVisible(window) && std::wstring(className) == L"#32770") {
        search.found = window;
        return FALSE;
    }
    return TRUE;
}

HWND waitForDialog(DWORD processId) {
    Search search{processId, nullptr};
    for (int i = 0; i < 300 && search.found == nullptr; ++i) {
        EnumWindows(findDialog, reinterpret_cast<LPARAM>(&search));
        if (search.found == nullptr) Sleep(100);
    }
    return search.found;
}

std::wstring textOf(HWND window) {
    std::vector<wchar_t> text(static_cast<size_t>(SendMessageW(window, WM_GETTEXTLENGTH, 0, 0)) + 1);
    SendMessageW(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()));
    return text.data();
}

std::string utf8(const std::wstring& text) {
    const int length = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string bytes(static_cast<size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, bytes.data(), length, nullptr, nullptr);
    bytes.pop_back();
    return bytes;
}

bool writeFile(const wchar_t* path, const std::string& bytes) {
    vontara::ScopedHandle file(CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    DWORD written = 0;
    return file && WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
           written == bytes.size();
}

// The dialog as it shows on the screen, as a 24-bit bitmap file.
bool saveScreenshot(HWND dialog, const wchar_t* path) {
    RECT rect = {};
    GetWindowRect(dialog, &rect);
    const int width = rect.right - rect.left;
    const int height = rect.bottom - rect.top;

    BITMAPINFOHEADER header = {};
    header.biSize = sizeof header;
    header.biWidth = width;
    header.biHeight = height;
    header.biPlanes = 1;
    header.biBitCount = 24;
    header.biCompression = BI_RGB;
    const DWORD rowBytes = (static_cast<DWORD>(width) * 3 + 3) & ~3u;
    header.biSizeImage = rowBytes * static_cast<DWORD>(height);

    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(screen, reinterpret_cast<BITMAPINFO*>(&header), DIB_RGB_COLORS, &bits,
                                      nullptr, 0);
    bool copied = false;
    if (bitmap != nullptr) {
        HGDIOBJ previous = SelectObject(memory, bitmap);
        copied = BitBlt(memory, 0, 0, width, height, screen, rect.left, rect.top, SRCCOPY) != FALSE;
        SelectObject(memory, previous);
    }

    std::string file;
    if (copied) {
        BITMAPFILEHEADER fileHeader = {};
        fileHeader.bfType = 0x4D42;  // "BM"
        fileHeader.bfOffBits = sizeof fileHeader + sizeof header;
        fileHeader.bfSize = fileHeader.bfOffBits + header.biSizeImage;
        file.append(reinterpret_cast<const char*>(&fileHeader), sizeof fileHeader);
        file.append(reinterpret_cast<const char*>(&header), sizeof header);
        file.append(static_cast<const char*>(bits), header.biSizeImage);
    }
    if (bitmap != nullptr) DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    return copied && writeFile(path, file);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (argv == nullptr || argc != 5) return kFailed;
    const std::wstring program = argv[1], package = argv[2], screenshot = argv[3], report = argv[4];
    LocalFree(argv);

    std::wstring commandLine = L"\"" + program + L"\" \"" + package + L"\"";
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info = {};
    if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info)) {
        return kFailed;
    }
    vontara::ScopedHandle process(info.hProcess);
    vontara::ScopedHandle thread(info.hThread);

    HWND dialog = waitForDialog(info.dwProcessId);
    if (dialog == nullptr) {
        TerminateProcess(process.get(), kFailed);
        return kFailed;
    }
    HWND install = GetDlgItem(dialog, IDC_INSTALL);
    const bool pressed = IsWindowEnabled(install) != FALSE;
    if (pressed) SendMessageW(install, BM_CLICK, 0, 0);  // returns once the installation has run
    Sleep(500);  // the dialog repaints after the command
    const bool saved = saveScreenshot(dialog, screenshot.c_str());

    std::wstring lines = L"Package: " + textOf(GetDlgItem(dialog, IDC_TITLE)) + L"\n" +
                         L"Authors: " + textOf(GetDlgItem(dialog, IDC_AUTHORS)) + L"\n" +
                         L"Status:  " + textOf(GetDlgItem(dialog, IDC_STATUS)) + L"\n";
    if (!pressed) lines += L"Install was not offered.\n";
    if (!saved) lines += L"No screenshot could be taken.\n";

    SendMessageW(GetDlgItem(dialog, IDOK), BM_CLICK, 0, 0);
    DWORD exitCode = kFailed;
    if (WaitForSingleObject(process.get(), 15000) == WAIT_OBJECT_0) {
        GetExitCodeProcess(process.get(), &exitCode);
    } else {
        TerminateProcess(process.get(), kFailed);
    }
    lines += L"skin.exe exited with code " + std::to_wstring(exitCode) + L"\n";
    writeFile(report.c_str(), utf8(lines));
    return static_cast<int>(exitCode);
}
