// Runs parsed registration scripts against the registry, in the register or
// the unregister direction.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "RegistrationScript.h"

namespace registrar {

// The key that each root name of a script stands for. The predefined keys by
// default; tests point them at keys of their own.
struct RootKeys {
    HKEY classesRoot = HKEY_CLASSES_ROOT;
    HKEY currentUser = HKEY_CURRENT_USER;
    HKEY localMachine = HKEY_LOCAL_MACHINE;
    HKEY users = HKEY_USERS;
    HKEY performanceData = HKEY_PERFORMANCE_DATA;
    HKEY dynData = HKEY_DYN_DATA;
    HKEY currentConfig = HKEY_CURRENT_CONFIG;

    HKEY keyFor(RootKey root) const;
};

enum class Direction { Register, Unregister };

// 0x80070000 ORed with the low 16 bits of a platform error code; S_OK for 0.
HRESULT hresultFromError(LONG error);

// The same for GetLastError(); E_FAIL if a failed call left no error code.
HRESULT hresultFromLastError();

// Register: block by block; a block that fails is undone (processed once in
// the unregister direction) and its error ends the run, earlier blocks stay.
// Unregister: the first error ends the run; missing keys are no error.
HRESULT runScript(const Script& script, Direction direction, const RootKeys& roots = RootKeys{});

// Expands, rewrites and parses a script's text, then runs it; a syntax error
// touches no key.
HRESULT processScript(const std::wstring& text, const std::vector<Replacement>& replacements, bool perUser,
                      Direction direction, const RootKeys& roots = RootKeys{});

}  // namespace registrar
