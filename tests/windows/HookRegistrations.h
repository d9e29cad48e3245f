// The hook DLLs of this machine as the registration checks use them: where
// they are, the regsvr32 of each one's bitness, the keys of ours in either
// scope and view, and the calls of the 32-bit DLL's entry points in this
// process, whose HRESULT regsvr32 does not pass on.
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

namespace windows_checks {

struct HookDll {
    bool sixtyFourBit;
    const wchar_t* name;
    REGSAM view;  // the registry view its registrations go to
    const char* label;
};

// The 32-bit DLL, and on 64-bit Windows the 64-bit one too.
std::vector<HookDll> hookDllsOfThisMachine();

std::wstring hookDllPath(const HookDll& dll);

// regsvr32 /s [options] DLL with the regsvr32 of the DLL's bitness: 0, or
// regsvr32's code (5: the entry point returned a failure).
DWORD regsvr32(const HookDll& dll, const std::wstring& options);
constexpr DWORD kRegsvr32EntryFailed = 5;

// The 32-bit DLL's registration entry points called in this process:
// DllRegisterServer/DllUnregisterServer, or DllInstall with L"user".
HRESULT callRegistration(bool install, bool perUser);

// The InprocServer32 path of the class under root\Software\Classes in a view.
std::optional<std::wstring> classServer(HKEY root, REGSAM view);
bool keyExistsInView(HKEY root, const std::wstring& path, REGSAM view);
bool samePath(const std::wstring& a, const std::wstring& b);

// The keys of ours under HKLM (classes, ProgIDs, AppID, type library and the
// browser-helper-object entry, both views) and under HKCU (the classes of
// both views and the context-menu entry): "path (view)" of those that exist.
std::vector<std::wstring> machineKeysOfOurs();
std::vector<std::wstring> userKeysOfOurs();

// Unregisters every DLL of this machine in both scopes; what a check that
// registered leaves.
void unregisterAll();

}  // namespace windows_checks
