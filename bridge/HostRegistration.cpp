#include "bridge/HostRegistration.h"

#include <knownfolders.h>
#include <objbase.h>
#include <shlobj.h>

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "bridge/ExtensionIdentity.h"
#include "bridge/HostManifests.h"
#include "common/JoinedText.h"
#include "common/PathText.h"
#include "common/RegistryChanges.h"
#include "common/RegistryKey.h"
#include "common/ScopedWin.h"
#include "common/TextConversion.h"

namespace bridge {

namespace {

// Each browser's key of the host: the host's name below its NativeMessagingHosts key.
constexpr auto kChromeKey = vontara::joinedText(L"Software\\Google\\Chrome\\NativeMessagingHosts\\", kHostName);
constexpr auto kChromiumKey = vontara::joinedText(L"Software\\Chromium\\NativeMessagingHosts\\", kHostName);
constexpr auto kEdgeKey = vontara::joinedText(L"Software\\Microsoft\\Edge\\NativeMessagingHosts\\", kHostName);
constexpr auto kFirefoxKey = vontara::joinedText(L"Software\\Mozilla\\NativeMessagingHosts\\", kHostName);

// The four key paths below the scope's root, each with the default value
// naming its browser family's manifest.
struct HostKey {
    const wchar_t* path;
    bool firefox;
};
const HostKey kHostKeys[4] = {
    {kChromeKey.text, false},
    {kChromiumKey.text, false},
    {kEdgeKey.text, false},
    {kFirefoxKey.text, true},
};

// One registry root as seen in one view (a KEY_WOW64_* flag, or 0), which
// every key below it is opened, created and deleted with.
struct KeyPlace {
    HKEY root;
    REGSAM view;
};

// Per user one place: HKEY_CURRENT_USER\Software is one key for both views on
// 64-bit Windows, and Edge's page says its Wow6432Node is not searched.
std::vector<KeyPlace> keyPlaces(HostScope scope, const HostPlaces& places) {
    if (scope == HostScope::currentUser) return {{HKEY_CURRENT_USER, 0}};
    std::vector<KeyPlace> result;
    for (const REGSAM view : places.machineViews) result.push_back({HKEY_LOCAL_MACHINE, view});
    return result;
}

std::wstring folderOf(const std::wstring& path) { return std::wstring(vontara::folderPartOf(path)); }

// A manifest of ours is well under a kilobyte; a larger file in its place is
// not read whole.
constexpr DWORD kMaxEarlierFileBytes = 64 * 1024;

// The whole file, or nothing when it is missing, larger than
// kMaxEarlierFileBytes, cannot be read or is no file on a disk: a key may
// name a pipe or a device, whose read could wait for ever.
std::optional<std::string> readSmallFile(const std::wstring& path) {
    vontara::ScopedHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                           FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file || GetFileType(file.get()) != FILE_TYPE_DISK) return std::nullopt;
    std::string bytes(kMaxEarlierFileBytes + 1, '\0');
    DWORD read = 0;
    if (!ReadFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr) ||
        read > kMaxEarlierFileBytes) {
        return std::nullopt;
    }
    bytes.resize(read);
    return bytes;
}

// Writes the file whole; *touched tells whether it was opened for writing,
// and so emptied or created, even when the write then failed.
DWORD writeFile(const std::wstring& path, const std::string& bytes, bool* touched) {
    vontara::ScopedHandle file(
        CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    *touched = static_cast<bool>(file);
    if (!file) return GetLastError();
    DWORD written = 0;
    if (!WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr)) {
        return GetLastError();
    }
    return written == bytes.size() ? ERROR_SUCCESS : ERROR_WRITE_FAULT;
}

// Writes a manifest; its undo deletes a file that was not there before and
// writes back the earlier content of one that was (kept as written when that
// content could not be read).
DWORD writeManifest(const std::wstring& path, const std::string& bytes, vontara::RegistryChanges& changes) {
    const bool existed = GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
    const std::optional<std::string> earlier = existed ? readSmallFile(path) : std::nullopt;
    bool touched = false;
    const DWORD result = writeFile(path, bytes, &touched);
    if (touched) {
        changes.remember([path, existed, earlier] {
            bool ignored = false;
            if (!existed) DeleteFileW(path.c_str());
            else if (earlier) writeFile(path, *earlier, &ignored);
        });
    }
    return static_cast<DWORD>(changes.note(static_cast<LONG>(result)));
}

// The NativeMessagingHosts key above a host key. It goes when it holds
// nothing, neither values nor keys; the browser's own key above it stays:
// the browser may use it, and /install cannot tell whether it made it.
std::wstring parentOf(const wchar_t* hostKeyPath) {
    const std::wstring path = hostKeyPath;
    return path.substr(0, path.find_last_of(L'\\'));
}

// Sets the default value of keyPath in place. Its undo deletes a key that
// this call created and gives an existing key its earlier default value (or
// none); the NativeMessagingHosts key above goes when that leaves it empty, as
// /uninstall removes it.
DWORD setDefaultValue(KeyPlace place, const wchar_t* keyPath, const std::wstring& text,
                      vontara::RegistryChanges& changes) {
    // Remembered first, so that it runs after the key's own undo.
    changes.remember([place, parent = parentOf(keyPath)] {
        vontara::removeKey(place.root, parent.c_str(), place.view, vontara::KeepKey::withContent);
    });
    return static_cast<DWORD>(changes.setString(place.root, keyPath, place.view, nullptr, text));
}

// Creates the folder (a path ending with a backslash) and its parent where
// missing, with the rights they inherit from the folder above (the user's
// own, in the user's profile); the undo removes those it created.
DWORD createFolder(const std::wstring& folder, vontara::RegistryChanges& changes) {
    const std::wstring path = folder.substr(0, folder.size() - 1);
    const std::wstring parent = folderOf(path);
    for (const std::wstring& level : {parent.substr(0, parent.empty() ? 0 : parent.size() - 1), path}) {
        if (level.empty()) return static_cast<DWORD>(changes.note(ERROR_PATH_NOT_FOUND));
        if (CreateDirectoryW(level.c_str(), nullptr)) {
            changes.remember([level] { RemoveDirectoryW(level.c_str()); });
            continue;
        }
        const DWORD error = GetLastError();
        if (error != ERROR_ALREADY_EXISTS) return static_cast<DWORD>(changes.note(static_cast<LONG>(error)));
        // A file in the folder's place: the manifests cannot go there.
        const DWORD attributes = GetFileAttributesW(level.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
            return static_cast<DWORD>(changes.note(ERROR_DIRECTORY));
        }
    }
    return ERROR_SUCCESS;
}

// Paths compare as the file system compares names: a slash is a backslash,
// and case is ignored by the system's uppercase table.
bool samePath(std::wstring a, std::wstring b) {
    for (std::wstring* path : {&a, &b}) std::replace(path->begin(), path->end(), L'/', L'\\');
    return CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(), static_cast<int>(b.size()), TRUE) ==
           CSTR_EQUAL;
}

// The longest path a key can name, 32,767 units, with its terminator (and
// the two bytes more that a value stored without one is read with).
constexpr std::size_t kMaxNamedPathBytes = 32768 * sizeof(wchar_t) + sizeof(wchar_t);

// The manifest that keyPath names in place: its default value's text (REG_SZ
// or REG_EXPAND_SZ, unexpanded, up to its first NUL), or nothing; a longer
// value names no file. *failure tells a key that is there but cannot be read,
// which may name any manifest.
std::optional<std::wstring> namedManifest(KeyPlace place, const wchar_t* keyPath, LONG* failure) {
    *failure = ERROR_SUCCESS;
    vontara::RegistryKey key;
    std::wstring text;
    const LONG opened = key.open(place.root, keyPath, KEY_QUERY_VALUE | place.view);
    if (opened != ERROR_SUCCESS) {
        if (!vontara::isAbsence(opened)) *failure = opened;
        return std::nullopt;
    }
    const LONG read = key.queryString(nullptr, text, kMaxNamedPathBytes);
    if (read == ERROR_SUCCESS) return text;
    // A value that is missing, of another type or too long to be a path names no manifest.
    if (read != ERROR_FILE_NOT_FOUND && read != ERROR_UNSUPPORTED_TYPE && read != ERROR_MORE_DATA) *failure = read;
    return std::nullopt;
}

// Whether the manifest at manifestPath belongs to the host at hostPath: it
// can be read whole and its "path" names that program. Another copy's
// manifest, or one we cannot tell, is not.
bool isManifestOf(const std::wstring& manifestPath, const std::wstring& hostPath) {
    const std::optional<std::string> text = readSmallFile(manifestPath);
    if (!text) return false;
    const std::optional<std::string> path = manifestHostPath(*text);
    if (!path) return false;
    const std::optional<std::wstring> wide = vontara::wideFromCodePage(CP_UTF8, *path);
    return wide && samePath(*wide, hostPath);
}

bool keyIsGone(KeyPlace place, const wchar_t* keyPath) {
    vontara::RegistryKey key;
    return key.open(place.root, keyPath, KEY_QUERY_VALUE | place.view) == ERROR_FILE_NOT_FOUND;
}

// Deletes keyPath in place with everything below it. RegDeleteTreeW takes no
// view flag: the key is opened in its view and emptied, then deleted.
LONG deleteHostKey(KeyPlace place, const wchar_t* keyPath) {
    vontara::RegistryKey key;
    LONG result =
        key.open(place.root, keyPath, KEY_QUERY_VALUE | KEY_SET_VALUE | KEY_ENUMERATE_SUB_KEYS | DELETE | place.view);
    if (result == ERROR_SUCCESS) result = key.deleteTree(nullptr);
    return result == ERROR_SUCCESS ? key.deleteSubKey(L"") : result;
}

// Whether a key of either scope, in any view, still names the manifest, or
// may: one that cannot be read counts as naming it.
bool isNamedByAKey(const std::wstring& manifest, const HostPlaces& places) {
    for (const HostScope scope : {HostScope::currentUser, HostScope::machine}) {
        for (const KeyPlace place : keyPlaces(scope, places)) {
            for (const HostKey& key : kHostKeys) {
                LONG failure = ERROR_SUCCESS;
                const std::optional<std::wstring> named = namedManifest(place, key.path, &failure);
                if (failure != ERROR_SUCCESS || (named && samePath(*named, manifest))) return true;
            }
        }
    }
    return false;
}

}  // namespace

DWORD systemHostPlaces(HostScope scope, HostPlaces& places) {
    places = HostPlaces();
    // Where the browsers read machine-wide keys on 64-bit Windows, by their
    // own pages: "When Chrome looks for native messaging hosts, first the
    // 32-bit registry is queried, then the 64-bit registry" (Chrome's
    // "Native messaging"; Chromium shares it); Edge searches HKCU, then HKLM,
    // "in both of the keys, the 32-bit registry is searched first, and then
    // the 64-bit registry" (Microsoft Edge's "Native messaging"); Firefox 64
    // and later check "the 32-bit registry view Wow6432Node ... first ...
    // followed by the native registry view", older ones the native view only
    // (MDN's "Native manifests"). Both views are written, so that whichever a
    // browser reads first names this copy and not a stale registration. A
    // 32-bit process writes the 32-bit view unless told otherwise, hence the
    // flags; on 32-bit Windows (no WoW64) there is one view.
#ifdef _WIN64
    places.machineViews = {KEY_WOW64_32KEY, KEY_WOW64_64KEY};
#else
    BOOL wow64 = FALSE;
    if (IsWow64Process(GetCurrentProcess(), &wow64) && wow64) {
        places.machineViews = {KEY_WOW64_32KEY, KEY_WOW64_64KEY};
    } else {
        places.machineViews = {0};
    }
#endif
    if (scope != HostScope::currentUser) return ERROR_SUCCESS;
    PWSTR localAppData = nullptr;
    const HRESULT found = SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &localAppData);
    const std::wstring base = SUCCEEDED(found) && localAppData != nullptr ? localAppData : L"";
    CoTaskMemFree(localAppData);
    if (FAILED(found)) return HRESULT_FACILITY(found) == FACILITY_WIN32 ? HRESULT_CODE(found) : ERROR_PATH_NOT_FOUND;
    if (base.empty()) return ERROR_PATH_NOT_FOUND;
    places.userFolder = base + (base.back() == L'\\' ? L"" : L"\\") + L"Vontara\\KemraBridge\\";
    return ERROR_SUCCESS;
}

std::wstring manifestFolder(HostScope scope, const std::wstring& hostPath, const HostPlaces& places) {
    return scope == HostScope::currentUser ? places.userFolder : folderOf(hostPath);
}

// Each manifest's file name is the host's name and the browser family.
std::wstring chromiumManifestPath(const std::wstring& folder) { return folder + kHostName + L"-chromium.json"; }

std::wstring firefoxManifestPath(const std::wstring& folder) { return folder + kHostName + L"-firefox.json"; }

DWORD installHost(const std::wstring& hostPath, HostScope scope, const HostPlaces& places) {
    // A path with an unpaired surrogate would reach the manifest as U+FFFD
    // and name another file.
    const std::string pathUtf8 = vontara::utf8FromWide(hostPath);
    const auto back = vontara::wideFromCodePage(CP_UTF8, pathUtf8);
    if (hostPath.empty() || !back || *back != hostPath) return ERROR_NO_UNICODE_TRANSLATION;
    const std::wstring folder = manifestFolder(scope, hostPath, places);
    if (folder.empty() || folder.back() != L'\\') return ERROR_PATH_NOT_FOUND;
    const std::wstring manifests[2] = {chromiumManifestPath(folder), firefoxManifestPath(folder)};

    // A failure undoes only what this call wrote: an earlier install that
    // this one could not replace (a folder the user may not write, say) stays.
    vontara::RegistryChanges changes(vontara::RegistryChanges::AtFailure::undo);
    if (scope == HostScope::currentUser) createFolder(folder, changes);
    if (!changes.failed()) writeManifest(manifests[0], chromiumHostManifest(pathUtf8), changes);
    if (!changes.failed()) writeManifest(manifests[1], firefoxHostManifest(pathUtf8), changes);
    for (const KeyPlace place : keyPlaces(scope, places)) {
        for (const HostKey& key : kHostKeys) {
            if (changes.failed()) break;
            setDefaultValue(place, key.path, manifests[key.firefox ? 1 : 0], changes);
        }
    }
    return static_cast<DWORD>(changes.finish());
}

DWORD uninstallHost(const std::wstring& hostPath, HostScope scope, const HostPlaces& places) {
    // Every step is tried; the first failure is reported.
    vontara::RegistryChanges changes(vontara::RegistryChanges::AtFailure::keep);
    const std::wstring folder = manifestFolder(scope, hostPath, places);
    std::vector<std::wstring> manifests;
    if (!folder.empty()) manifests = {chromiumManifestPath(folder), firefoxManifestPath(folder)};
    // Where an older /install put the per-user manifests: beside the program.
    const std::wstring beside[2] = {chromiumManifestPath(folderOf(hostPath)), firefoxManifestPath(folderOf(hostPath))};

    // A key is ours when the manifest it names, wherever it lies, names this
    // program; a key that names another copy's manifest stays for that copy.
    for (const KeyPlace place : keyPlaces(scope, places)) {
        for (const HostKey& key : kHostKeys) {
            LONG failure = ERROR_SUCCESS;
            const std::optional<std::wstring> named = namedManifest(place, key.path, &failure);
            changes.note(failure);
            if (!named || !isManifestOf(*named, hostPath)) continue;
            const LONG result = deleteHostKey(place, key.path);
            if (result == ERROR_SUCCESS || keyIsGone(place, key.path)) {
                changes.note(vontara::removeKey(place.root, parentOf(key.path).c_str(), place.view,
                                                vontara::KeepKey::withContent));
            } else {
                changes.note(result);
            }
            for (const std::wstring& old : beside) {
                const bool listed = std::any_of(manifests.begin(), manifests.end(),
                                                [&old](const std::wstring& known) { return samePath(known, old); });
                if (samePath(*named, old) && !listed) manifests.push_back(old);
            }
        }
    }

    // The files after the keys, and only those of this program that no key
    // names any more (a key that could not be deleted keeps its manifest, and
    // the other scope's keys theirs), so that no key is left naming a
    // missing file.
    for (const std::wstring& manifest : manifests) {
        if (!isManifestOf(manifest, hostPath) || isNamedByAKey(manifest, places)) continue;
        changes.noteRemoval(DeleteFileW(manifest.c_str()) ? ERROR_SUCCESS : static_cast<LONG>(GetLastError()));
    }
    // The per-user folder and its parent go when this leaves them empty;
    // RemoveDirectoryW refuses a folder that is not.
    if (scope == HostScope::currentUser && !folder.empty()) {
        const std::wstring path = folder.substr(0, folder.size() - 1);
        if (RemoveDirectoryW(path.c_str())) {
            const std::wstring parent = folderOf(path);
            if (!parent.empty()) RemoveDirectoryW(parent.substr(0, parent.size() - 1).c_str());
        }
    }
    return static_cast<DWORD>(changes.finish());
}

}  // namespace bridge
