// Registration of the type library that the module file carries (resource
// "TYPELIB" 1), per machine or, where the platform offers it, per user.
#pragma once

#include <windows.h>

// The library is the module's own, read from its full path: a path that
// cannot be read gives the HRESULT of its error, one that fills the whole
// 260-unit buffer 0x8007007A (error 122).
//
// Both keep the browser's own registration of DWebBrowserEvents2, of which
// our library carries a copy, as it was before the platform call, in every
// registry view; one that cannot be put back as it was fails the call with
// the error of putting it back, unless the platform call failed first.
// Unregistering removes this platform's part of the library's
// registration (win32 or win64); with otherBitnessStays the interface keys
// that the other bitness's DLL still needs stay as they are.
HRESULT registerTypeLibrary(HINSTANCE module, bool perUser);
HRESULT unregisterTypeLibrary(HINSTANCE module, bool perUser, bool otherBitnessStays);

// Whether this platform's part of the library (win32 or win64) is registered
// under the current user's classes, where the platform's per-user functions
// write it on Windows Vista and later. Where they are missing, and under
// Wine, whose per-user functions write machine-wide, it never is: every
// registration of one bitness then shares the machine-wide one.
bool typeLibraryRegisteredPerUser(HINSTANCE module);
