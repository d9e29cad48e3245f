// Self-registration of the hook DLL: the AppID script (101), the class script
// (102) and the type library, machine-wide under HKLM\Software\Classes or per
// user under HKCU\Software\Classes. On 64-bit Windows the 32-bit and the
// 64-bit DLL are registered side by side: each owns the keys of its own
// registry view, and the keys that both views share go with the last of them
// to be unregistered.
#pragma once

#include <windows.h>

struct ModuleRegistration {
    HINSTANCE module = nullptr;         // the DLL whose path, scripts and type library are registered
    const wchar_t* appId = nullptr;     // the %APPID% of the scripts
    const wchar_t* classId = nullptr;   // the class that the other bitness's DLL may still serve
    bool perUser = false;               // the current user's classes instead of the machine's
};

HRESULT registerModule(const ModuleRegistration& registration);

// The AppID keys go last, and only when everything before went without error.
// While the other bitness's DLL is still registered, only this view's keys
// and this platform's type-library registration go; the shared keys stay,
// written again for that DLL (the context-menu entry names its file). Per
// user, a key under HKLM that the caller may not delete (the
// browser-helper-object key of a machine-wide registration) is left to its
// owner.
HRESULT unregisterModule(const ModuleRegistration& registration);
