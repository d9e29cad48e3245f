// The installer dialog and how the entry starts it.
#pragma once

#include <windows.h>

#include <string_view>

// How the dialog posts to the client's window: PostMessageW, or a stand-in
// with its form and results.
using ClientPost = BOOL(WINAPI*)(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Strips the quotes from a copy of the tail and runs the dialog modally on it;
// the dialog posts its messages to the client through post.
void runInstallerDialog(std::wstring_view tail, ClientPost post = PostMessageW);

// The procedure of the IDD_INSTALLER template; the creation parameter is the
// package path. Returns 0 for every message; every way out ends with result 0.
INT_PTR CALLBACK installerDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
