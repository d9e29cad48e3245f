// KemraBridge.exe /install and /uninstall: the two host manifests beside the
// program and, for the current user, the keys through which Chrome, Chromium,
// Edge and Firefox find them.
#pragma once

#include <windows.h>

#include <string>

namespace bridge {

// Where a host at hostPath keeps its manifests (same folder).
std::wstring chromiumManifestPath(const std::wstring& hostPath);
std::wstring firefoxManifestPath(const std::wstring& hostPath);

// The four keys below HKEY_CURRENT_USER, each with the default value naming
// its browser family's manifest.
struct HostKey {
    const wchar_t* path;
    bool firefox;
};
extern const HostKey kHostKeys[4];

// Writes both manifests for the host at hostPath and sets the four keys;
// ERROR_SUCCESS, or the first error code, after which only what this call
// wrote is undone: a file or key it created goes (with a NativeMessagingHosts
// key that this leaves empty), one that was there before keeps its earlier
// content, and nothing is touched when the first manifest
// cannot be written. A path that UTF-8 cannot carry gives
// ERROR_NO_UNICODE_TRANSLATION.
DWORD installHost(const std::wstring& hostPath);

// Deletes what belongs to the host at hostPath: each of the four keys that
// names its manifest (with anything below the key) where that manifest's
// "path" names hostPath, a NativeMessagingHosts key above one that this
// leaves empty, and then each such manifest that no key names any more. What
// another copy installed, or a manifest that cannot be read or parsed, stays
// with its keys; what is absent already counts as removed. ERROR_SUCCESS, or
// the first other error code (the rest is still removed).
DWORD uninstallHost(const std::wstring& hostPath);

}  // namespace bridge
