// KemraBridge.exe's own installation, in two scopes: for the current user
// (/install, /uninstall: the manifests in a folder the user owns, the keys
// under HKEY_CURRENT_USER) and machine-wide (/installmachine,
// /uninstallmachine: the manifests beside the program, the keys under
// HKEY_LOCAL_MACHINE in every registry view the browsers read). Either way
// two host manifests, and the four keys through which Chrome, Chromium, Edge
// and Firefox find them.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace bridge {

enum class HostScope { currentUser, machine };

// Where the two scopes write, apart from the program's own folder.
struct HostPlaces {
    // The per-user manifests' folder, ending with a backslash; /install
    // creates it and its parent where missing.
    std::wstring userFolder;
    // The KEY_WOW64_* flags (or 0) of the HKEY_LOCAL_MACHINE views written
    // machine-wide, and read to tell whether a manifest is still named.
    std::vector<REGSAM> machineViews;
};

// This system's places: %LOCALAPPDATA%\Vontara\KemraBridge\ (the known
// folder, not the environment variable, which the caller controls; needed
// for HostScope::currentUser only) and the views that the 32- and 64-bit
// browsers read. ERROR_SUCCESS, or the error code.
DWORD systemHostPlaces(HostScope scope, HostPlaces& places);

// The folder (ending with a backslash) where a scope keeps the manifests of
// the host at hostPath, and the two manifests' paths in a folder.
std::wstring manifestFolder(HostScope scope, const std::wstring& hostPath, const HostPlaces& places);
std::wstring chromiumManifestPath(const std::wstring& folder);
std::wstring firefoxManifestPath(const std::wstring& folder);

// Writes both manifests for the host at hostPath into the scope's folder and
// sets the four keys (in each view, machine-wide); ERROR_SUCCESS, or the
// first error code, after which only what this call wrote is undone: a file,
// folder or key it created goes (with a NativeMessagingHosts key that this
// leaves empty), one that was there before keeps its earlier content, and
// nothing is touched when the first manifest cannot be written. A path that
// UTF-8 cannot carry gives ERROR_NO_UNICODE_TRANSLATION.
DWORD installHost(const std::wstring& hostPath, HostScope scope, const HostPlaces& places);

// Deletes what belongs to the host at hostPath in the scope: each of its
// keys that names a manifest whose "path" names hostPath, wherever that
// manifest lies (with anything below the key), a NativeMessagingHosts key
// above one that this leaves empty, then each manifest of this host in the
// scope's folder (and, per user, one beside the program that a deleted key
// named, as an older /install wrote it there) that no key of either scope
// names any more, and per user the folders this leaves empty. What another
// copy installed, or a manifest that cannot be read or parsed, stays with its
// keys; what is absent already counts as removed. A key that is there but
// cannot be read is a failure, and may still name a manifest, which stays.
// ERROR_SUCCESS, or the first other error code (the rest is still removed).
DWORD uninstallHost(const std::wstring& hostPath, HostScope scope, const HostPlaces& places);

}  // namespace bridge
