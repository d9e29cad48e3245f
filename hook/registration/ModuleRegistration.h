// Self-registration of the hook DLL: the AppID script (101), the class script
// (102) and the type library, machine-wide under HKLM\Software\Classes or per
// user under HKCU\Software\Classes. On 64-bit Windows the 32-bit and the
// 64-bit DLL are registered side by side, and each of them may be registered
// in both scopes: up to four registrations share keys, and unregistering one
// leaves the others what they need.
#pragma once

#include <windows.h>

struct ModuleRegistration {
    HINSTANCE module = nullptr;      // the DLL whose path, scripts and type library are registered
    const wchar_t* appId = nullptr;  // the %APPID% of the scripts
    const wchar_t* classId =
        nullptr;           // the %CLSID% of the scripts, whose other registrations may still need shared keys
    bool perUser = false;  // the current user's classes instead of the machine's
};

HRESULT registerModule(const ModuleRegistration& registration);

// The AppID keys go last, and only when everything before went without error.
// The class key of this scope and view always goes; the scope's ProgIDs,
// AppID and interface keys stay while its other bitness stays (written again
// for that DLL); this view's browser-helper-object key stays while the other
// scope's registration of this bitness does; the context-menu entry stays
// while any other registration does, re-pointed to one of them where it named
// this DLL (the browser's MenuExt key above it stays, as registering
// may have created it for others too). A
// registration counts while its DLL exists. Per user, a key under HKLM that
// the caller may not delete (the browser-helper-object key of a machine-wide
// registration) is left to its owner.
HRESULT unregisterModule(const ModuleRegistration& registration);
