// The registry views of this process. On 64-bit Windows the class keys and the
// browser-helper-object key exist once per bitness: a 64-bit process always
// has a 32-bit view beside its own, a 32-bit process has a 64-bit view only
// under WoW64. On 32-bit Windows there is one view.
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

// The KEY_WOW64_* flag that opens the other bitness's view; 0 when there is none.
REGSAM otherRegistryView();

// The flags that open every view below `root` (a predefined key): 0 (this
// process's own) first. A root that RegOverridePredefKey redirected has one
// view: under Wine a view flag would reach past it into the real registry.
std::vector<REGSAM> registryViews(HKEY root);

// A registration of the hook class other than the caller's own.
struct OtherRegistration {
    bool perUser = false;       // in HKCU\Software\Classes, else HKLM\Software\Classes
    bool otherBitness = false;  // in the other bitness's view
    std::wstring module;        // the DLL its InprocServer32 names
};

// The registrations of our class in the three other places (the other scope
// in this process's view, this scope and the other in the other bitness's
// view) whose DLL exists where that bitness looks and is built for it: the
// keys that they share with ours still serve them. Where one key serves both
// views (Wine's current-user classes, a root that RegOverridePredefKey
// redirected), the bitness of the DLL it names tells whose registration it is.
std::vector<OtherRegistration> otherRegistrations(const wchar_t* classIdText, const std::wstring& ownModule,
                                                  bool perUser);
