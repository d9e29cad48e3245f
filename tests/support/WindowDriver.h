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
