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

#include "tests/support/FileContents.h"
#include "tests/support/ProcessRunner.h"
#include "common/TextConversion.h"
#include "tests/support/WindowDriver.h"
#include "installer/res/resource.h"

using namespace testing_support;

namespace {

constexpr int kFailed = 255;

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
    HBITMAP bitmap =
        CreateDIBSection(screen, reinterpret_cast<BITMAPINFO*>(&header), DIB_RGB_COLORS, &bits, nullptr, 0);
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
    return copied && writeWholeFile(path, file);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (argv == nullptr || argc != 5) return kFailed;
    const std::wstring program = argv[1], package = argv[2], screenshot = argv[3], report = argv[4];
    LocalFree(argv);

    ChildProcess skin(quoted(program) + L" " + quoted(package));
    if (!skin.valid()) return kFailed;

    HWND dialog = waitForWindow(skin.id(), L"#32770", nullptr, 30000);
    if (dialog == nullptr) {
        skin.terminate();
        return kFailed;
    }
    HWND install = childWithId(dialog, IDC_INSTALL);
    const bool pressed = IsWindowEnabled(install) != FALSE;
    if (pressed) pressButton(install);  // returns once the installation has run
    Sleep(500);                         // the dialog repaints after the command
    const bool saved = saveScreenshot(dialog, screenshot.c_str());

    std::wstring lines = L"Package: " + windowText(childWithId(dialog, IDC_TITLE)) + L"\n" + L"Authors: " +
                         windowText(childWithId(dialog, IDC_AUTHORS)) + L"\n" + L"Status:  " +
                         windowText(childWithId(dialog, IDC_STATUS)) + L"\n";
    if (!pressed) lines += L"Install was not offered.\n";
    if (!saved) lines += L"No screenshot could be taken.\n";

    pressButton(childWithId(dialog, IDOK));
    DWORD exitCode = kFailed;
    if (skin.wait(15000)) {
        exitCode = skin.exitCode();
    } else {
        skin.terminate();
    }
    lines += L"skin.exe exited with code " + std::to_wstring(exitCode) + L"\n";
    writeWholeFile(report, vontara::utf8FromWide(lines));
    return static_cast<int>(exitCode);
}
