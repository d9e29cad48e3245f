// Registration of the type library that the module file carries (resource
// "TYPELIB" 1), per machine or, where the platform offers it, per user.
#pragma once

#include <windows.h>

#include <string>

// The module's full path: the HRESULT of the last error when it cannot be
// read, 0x8007007A when it fills the whole 260-unit buffer.
HRESULT readModulePath(HINSTANCE module, std::wstring& path);

// Both keep the browser's own registration of DWebBrowserEvents2, of which
// our library carries a copy, as it was before the platform call, in every
// registry view. Unregistering removes this platform's part of the library's
// registration (win32 or win64); with otherBitnessStays the interface keys
// that the other bitness's DLL still needs stay as they are.
HRESULT registerTypeLibrary(HINSTANCE module, bool perUser);
HRESULT unregisterTypeLibrary(HINSTANCE module, bool perUser, bool otherBitnessStays);
