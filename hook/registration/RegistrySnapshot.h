// Keys that belong to others, kept as they were across a platform call that
// overwrites or deletes them: a registry key with everything below it is read
// at one moment and, where it changed, put back whole.
#pragma once

#include <windows.h>

#include <utility>
#include <vector>

#include "common/RegistryKey.h"
#include "common/RegistryTree.h"

// Replaces root\path in `view` with the snapshot: the key is deleted with its
// subtree, then written afresh, as much of it as can be. ERROR_SUCCESS when
// the key then reads as the snapshot; otherwise the error that creating the
// key gives, or ERROR_CANTWRITE where only something below it failed.
LONG restoreKeySnapshot(HKEY root, const wchar_t* path, REGSAM view, const vontara::KeySnapshot& snapshot);

// The platform's type-library functions overwrite the Interface keys of the
// library's interfaces when they register it and delete them when they
// unregister it, in every registry view. This keeps one such key (a path below
// the classes root) exactly as it was across one such call, in each view where
// it existed: with unlessOwnedBy, not in a view where the key belonged to that
// library (the browser's DWebBrowserEvents2 becomes ours only where it had no
// owner).
class InterfaceKeyKeeper {
public:
    InterfaceKeyKeeper(const wchar_t* path, const GUID* unlessOwnedBy);
    InterfaceKeyKeeper(const InterfaceKeyKeeper&) = delete;
    InterfaceKeyKeeper& operator=(const InterfaceKeyKeeper&) = delete;
    // Puts the key back in each view where the call changed it; the first
    // view's failure (restoreKeySnapshot) when it cannot be, ERROR_SUCCESS
    // otherwise. Once only: later calls and the destructor find nothing kept.
    LONG putBack();
    // Puts back what putBack has not, for paths that report a failure of
    // their own anyway.
    ~InterfaceKeyKeeper();

private:
    const wchar_t* path_;
    vontara::RegistryKey classes_;
    std::vector<std::pair<REGSAM, vontara::KeySnapshot>> saved_;
};
