// Driving another process's windows the way a user would: find them, read
// their texts and states, press their buttons.
#pragma once

#include <windows.h>

#include <string>

namespace testing_support {

// Waits for a visible top-level window of the process with the given class
// (null: any) and title (null: any); null on time-out.
HWND waitForWindow(DWORD processId, const wchar_t* className, const wchar_t* title, DWORD timeoutMs = 15000);

// Waits until the window has gone (destroyed or hidden); false on time-out.
bool waitForWindowGone(HWND window, DWORD timeoutMs = 15000);

std::wstring windowText(HWND window);
std::wstring className(HWND window);
HWND childWithId(HWND parent, int id);
HWND childWithClass(HWND parent, const wchar_t* className);

// Presses a button (BM_CLICK), as a click would.
void pressButton(HWND button);

// Presses a button without waiting for the program to handle the click, so
// that the test can watch what happens meanwhile.
void pressButtonLater(HWND button);

// Posts a key press and release to a window, as typing would.
void pressKey(HWND window, WORD virtualKey);

// The text the window system holds for another process's window, read
// without a message: it answers even while that program is busy.
std::wstring storedWindowText(HWND window);

// A progress bar's range and position.
int progressLow(HWND bar);
int progressHigh(HWND bar);
int progressPosition(HWND bar);

// Waits until pred() holds, polling; false on time-out.
template <typename Pred>
bool waitUntil(Pred pred, DWORD timeoutMs = 15000) {
    const DWORD start = GetTickCount();
    while (!pred()) {
        if (GetTickCount() - start > timeoutMs) return false;
        Sleep(20);
    }
    return true;
}

}  // namespace testing_support
