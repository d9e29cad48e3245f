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

// The module that the other view's registration of the hook class names
// (HKLM\Software\Classes, or with perUser HKCU\Software\Classes), when it is
// not `ownModule` and the other bitness finds its file there: the other
// bitness's DLL then still needs the keys that both views share. A root that
// RegOverridePredefKey redirected counts as one view.
std::optional<std::wstring> otherViewModule(const wchar_t* classIdText, const std::wstring& ownModule, bool perUser);
