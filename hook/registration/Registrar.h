// Runs parsed registration scripts against the registry, in the register or
// the unregister direction.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "hook/registration/RegistrationScript.h"

namespace registrar {

// The key that each root name of a script stands for, and how keys and
// values below a root are deleted. The predefined keys and the platform's
// functions by default; tests point the roots at keys of their own.
struct RootKeys {
    HKEY classesRoot = HKEY_CLASSES_ROOT;
    HKEY currentUser = HKEY_CURRENT_USER;
    HKEY localMachine = HKEY_LOCAL_MACHINE;
    HKEY users = HKEY_USERS;
    HKEY performanceData = HKEY_PERFORMANCE_DATA;
    HKEY dynData = HKEY_DYN_DATA;
    HKEY currentConfig = HKEY_CURRENT_CONFIG;

    // Deletes the key parent\name, or the named value of `key`, below `root`;
    // a platform error code. Windows refuses a standard user the deletion of
    // keys that an administrator wrote under HKLM (their security descriptor
    // grants users read access only), with ERROR_ACCESS_DENIED; Wine enforces
    // no registry access rights, so tests put in deletions that fail so.
    LONG (*deleteKey)(RootKey root, HKEY parent, const wchar_t* name) = deleteKeyOfPlatform;
    LONG (*deleteValue)(RootKey root, HKEY key, const wchar_t* name) = deleteValueOfPlatform;

    HKEY keyFor(RootKey root) const;

    static LONG deleteKeyOfPlatform(RootKey root, HKEY parent, const wchar_t* name);
    static LONG deleteValueOfPlatform(RootKey root, HKEY key, const wchar_t* name);
};

enum class Direction { Register, Unregister };

// HRESULT_FROM_WIN32 of GetLastError(); E_FAIL if a failed call left no error code.
HRESULT hresultFromLastError();

// Register: block by block; a block that fails is undone (processed once in
// the unregister direction) and its error ends the run, earlier blocks stay.
// Unregister: the first error ends the run; missing keys are no error. With
// perUser, a key or value below HKLM that the caller may not delete
// (ERROR_ACCESS_DENIED) belongs to a machine-wide registration: it is left to
// its owner and the run goes on.
HRESULT runScript(const Script& script, Direction direction, const RootKeys& roots = RootKeys{}, bool perUser = false);

// Whether every key of the script exists below its root and holds the
// default value that the script gives it (texts compared case-insensitively,
// as the paths they hold are). Named values are not compared.
bool holdsDefaultValues(const Script& script, const RootKeys& roots = RootKeys{});

}  // namespace registrar
