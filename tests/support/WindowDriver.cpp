#include "tests/support/WindowDriver.h"

#include <commctrl.h>

#include <vector>

namespace testing_support {

namespace {

struct Search {
    DWORD processId;
    const wchar_t* className;
    const wchar_t* title;
    HWND found;
};

BOOL CALLBACK matchWindow(HWND window, LPARAM param) {
    Search& search = *reinterpret_cast<Search*>(param);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (owner != search.processId || !IsWindowVisible(window)) return TRUE;
    if (search.className != nullptr && className(window) != search.className) return TRUE;
    if (search.title != nullptr && windowText(window) != search.title) return TRUE;
    search.found = window;
    return FALSE;
}

}  // namespace

HWND waitForWindow(DWORD processId, const wchar_t* wantedClass, const wchar_t* title, DWORD timeoutMs) {
    Search search{processId, wantedClass, title, nullptr};
    waitUntil(
        [&] {
            EnumWindows(matchWindow, reinterpret_cast<LPARAM>(&search));
            return search.found != nullptr;
        },
        timeoutMs);
    return search.found;
}

bool waitForWindowGone(HWND window, DWORD timeoutMs) {
    return waitUntil([&] { return !IsWindow(window) || !IsWindowVisible(window); }, timeoutMs);
}

std::wstring windowText(HWND window) {
    const LRESULT length = SendMessageW(window, WM_GETTEXTLENGTH, 0, 0);
    std::vector<wchar_t> text(static_cast<size_t>(length) + 1);
    SendMessageW(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()));
    return text.data();
}

std::wstring className(HWND window) {
    wchar_t name[256] = {};
    GetClassNameW(window, name, 256);
    return name;
}

HWND childWithId(HWND parent, int id) { return GetDlgItem(parent, id); }

HWND childWithClass(HWND parent, const wchar_t* wanted) { return FindWindowExW(parent, nullptr, wanted, nullptr); }

void pressButton(HWND button) { SendMessageW(button, BM_CLICK, 0, 0); }

void pressButtonLater(HWND button) { PostMessageW(button, BM_CLICK, 0, 0); }

void pressKey(HWND window, WORD virtualKey) {
    const UINT scanCode = MapVirtualKeyW(virtualKey, MAPVK_VK_TO_VSC);
    PostMessageW(window, WM_KEYDOWN, virtualKey, 1 | (scanCode << 16));
    PostMessageW(window, WM_KEYUP, virtualKey, 1 | (scanCode << 16) | 0xC0000000u);
}

std::wstring storedWindowText(HWND window) {
    wchar_t text[1024] = {};
    GetWindowTextW(window, text, 1024);  // no WM_GETTEXT for a window of another process
    return text;
}

// PBM_GETRANGE answers with one limit when given no structure to fill.
int progressLow(HWND bar) { return static_cast<int>(SendMessageW(bar, PBM_GETRANGE, TRUE, 0)); }
int progressHigh(HWND bar) { return static_cast<int>(SendMessageW(bar, PBM_GETRANGE, FALSE, 0)); }
int progressPosition(HWND bar) { return static_cast<int>(SendMessageW(bar, PBM_GETPOS, 0, 0)); }

}  // namespace testing_support
