#include "bridge/HostRegistration.h"

#include <knownfolders.h>
#include <objbase.h>
#include <shlobj.h>

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "bridge/ExtensionIdentity.h"
#include "bridge/HostManifests.h"
#include "common/JoinedText.h"
#include "common/RegistryTree.h"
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

std::wstring folderOf(const std::wstring& path) {
    const size_t separator = path.find_last_of(L"\\/");
    return separator == std::wstring::npos ? std::wstring() : path.substr(0, separator + 1);
}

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

// What a failed install puts back, the latest step first.
class UndoList {
public:
    void add(std::function<void()> step) { steps_.push_back(std::move(step)); }
    void run() {
        for (auto step = steps_.rbegin(); step != steps_.rend(); ++step) (*step)();
        steps_.clear();
    }

private:
    std::vector<std::function<void()>> steps_;
};

// Writes a manifest; its undo deletes a file that was not there before and
// writes back the earlier content of one that was (kept as written when that
// content could not be read).
DWORD writeManifest(const std::wstring& path, const std::string& bytes, UndoList& undo) {
    const bool existed = GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
    const std::optional<std::string> earlier = existed ? readSmallFile(path) : std::nullopt;
    bool touched = false;
    const DWORD result = writeFile(path, bytes, &touched);
    if (touched) {
        undo.add([path, existed, earlier] {
            bool ignored = false;
            if (!existed) DeleteFileW(path.c_str());
            else if (earlier) writeFile(path, *earlier, &ignored);
        });
    }
    return result;
}

// The default value of an open key as it was, or nothing when it has none.
std::optional<vontara::KeySnapshot::Value> readDefaultValue(HKEY key) {
    DWORD type = REG_NONE;
    DWORD size = 0;
    if (RegQueryValueExW(key, nullptr, nullptr, &type, nullptr, &size) != ERROR_SUCCESS) return std::nullopt;
    vontara::KeySnapshot::Value value{L"", type, std::vector<BYTE>(size)};
    if (RegQueryValueExW(key, nullptr, nullptr, &value.type, value.data.data(), &size) != ERROR_SUCCESS) {
        return std::nullopt;
    }
    value.data.resize(size);
    return value;
}

// Deletes the NativeMessagingHosts key above hostKeyPath in place when it
// holds nothing, neither values nor keys. The browser's own key above it
// stays: the browser may use it, and /install cannot tell whether it made it.
void deleteEmptyParent(KeyPlace place, const std::wstring& hostKeyPath) {
    const std::wstring parent = hostKeyPath.substr(0, hostKeyPath.find_last_of(L'\\'));
    DWORD subkeys = 0, values = 0;
    {
        vontara::ScopedRegKey key;
        if (RegOpenKeyExW(place.root, parent.c_str(), 0, KEY_QUERY_VALUE | place.view, key.receive()) !=
                ERROR_SUCCESS ||
            RegQueryInfoKeyW(key.get(), nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, &values, nullptr,
                             nullptr, nullptr, nullptr) != ERROR_SUCCESS) {
            return;
        }
    }
    // RegDeleteKeyExW refuses a key with subkeys, not one with values: those
    // were counted above.
    if (subkeys == 0 && values == 0) RegDeleteKeyExW(place.root, parent.c_str(), place.view, 0);
}

// Sets the default value of keyPath in place; its undo deletes a key that
// this call created and gives an existing key its earlier default value (or
// none). Of the keys above it created on the way, the NativeMessagingHosts
// key goes when left empty, as /uninstall removes it.
DWORD setDefaultValue(KeyPlace place, const wchar_t* keyPath, const std::wstring& text, UndoList& undo) {
    vontara::ScopedRegKey key;
    DWORD disposition = 0;
    LONG result = RegCreateKeyExW(place.root, keyPath, 0, nullptr, REG_OPTION_NON_VOLATILE,
                                  KEY_QUERY_VALUE | KEY_SET_VALUE | place.view, nullptr, key.receive(), &disposition);
    if (result != ERROR_SUCCESS) return static_cast<DWORD>(result);
    const std::wstring path = keyPath;
    if (disposition == REG_CREATED_NEW_KEY) {
        undo.add([place, path] {
            if (RegDeleteKeyExW(place.root, path.c_str(), place.view, 0) == ERROR_SUCCESS) {
                deleteEmptyParent(place, path);
            }
        });
    }
    const std::optional<vontara::KeySnapshot::Value> earlier =
        disposition == REG_CREATED_NEW_KEY ? std::nullopt : readDefaultValue(key.get());
    result = RegSetValueExW(key.get(), nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                            static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
    if (result == ERROR_SUCCESS && disposition != REG_CREATED_NEW_KEY) {
        undo.add([place, path, earlier] {
            vontara::ScopedRegKey existing;
            if (RegOpenKeyExW(place.root, path.c_str(), 0, KEY_SET_VALUE | place.view, existing.receive()) !=
                ERROR_SUCCESS) {
                return;
            }
            if (!earlier) {
                RegDeleteValueW(existing.get(), nullptr);
            } else {
                RegSetValueExW(existing.get(), nullptr, 0, earlier->type, earlier->data.data(),
                               static_cast<DWORD>(earlier->data.size()));
            }
        });
    }
    return static_cast<DWORD>(result);
}

// Creates the folder (a path ending with a backslash) and its parent where
// missing, with the rights they inherit from the folder above (the user's
// own, in the user's profile); the undo removes those it created.
DWORD createFolder(const std::wstring& folder, UndoList& undo) {
    const std::wstring path = folder.substr(0, folder.size() - 1);
    const std::wstring parent = folderOf(path);
    for (const std::wstring& level : {parent.substr(0, parent.empty() ? 0 : parent.size() - 1), path}) {
        if (level.empty()) return ERROR_PATH_NOT_FOUND;
        if (CreateDirectoryW(level.c_str(), nullptr)) {
            undo.add([level] { RemoveDirectoryW(level.c_str()); });
            continue;
        }
        const DWORD error = GetLastError();
        if (error != ERROR_ALREADY_EXISTS) return error;
        // A file in the folder's place: the manifests cannot go there.
        const DWORD attributes = GetFileAttributesW(level.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) return ERROR_DIRECTORY;
    }
    return ERROR_SUCCESS;
}

bool isAbsence(DWORD result) { return result == ERROR_FILE_NOT_FOUND || result == ERROR_PATH_NOT_FOUND; }

// Paths compare as the file system compares names: a slash is a backslash,
// and case is ignored by the system's uppercase table.
bool samePath(std::wstring a, std::wstring b) {
    for (std::wstring* path : {&a, &b}) std::replace(path->begin(), path->end(), L'/', L'\\');
    return CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(), static_cast<int>(b.size()),
                                TRUE) == CSTR_EQUAL;
}

// The manifest that keyPath names in place: its default value's text (REG_SZ
// or REG_EXPAND_SZ, unexpanded, up to its first NUL), or nothing.
std::optional<std::wstring> namedManifest(KeyPlace place, const wchar_t* keyPath) {
    vontara::ScopedRegKey key;
    if (RegOpenKeyExW(place.root, keyPath, 0, KEY_QUERY_VALUE | place.view, key.receive()) != ERROR_SUCCESS) {
        return std::nullopt;
    }
    const std::optional<vontara::KeySnapshot::Value> value = readDefaultValue(key.get());
    if (!value || (value->type != REG_SZ && value->type != REG_EXPAND_SZ)) return std::nullopt;
    std::wstring text(value->data.size() / sizeof(wchar_t), L'\0');
    if (!text.empty()) memcpy(text.data(), value->data.data(), text.size() * sizeof(wchar_t));
    text.resize(std::wcslen(text.c_str()));
    return text;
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
    vontara::ScopedRegKey key;
    return RegOpenKeyExW(place.root, keyPath, 0, KEY_QUERY_VALUE | place.view, key.receive()) == ERROR_FILE_NOT_FOUND;
}

// Deletes keyPath in place with everything below it. RegDeleteTreeW takes no
// view flag: the key is opened in its view and emptied, then deleted.
LONG deleteHostKey(KeyPlace place, const wchar_t* keyPath) {
    LONG result = ERROR_SUCCESS;
    {
        vontara::ScopedRegKey key;
        result = RegOpenKeyExW(place.root, keyPath, 0,
                               KEY_QUERY_VALUE | KEY_SET_VALUE | KEY_ENUMERATE_SUB_KEYS | DELETE | place.view,
                               key.receive());
        if (result == ERROR_SUCCESS) result = RegDeleteTreeW(key.get(), nullptr);
    }
    return result == ERROR_SUCCESS ? RegDeleteKeyExW(place.root, keyPath, place.view, 0) : result;
}

// Whether a key of either scope, in any view, still names the manifest.
bool isNamedByAKey(const std::wstring& manifest, const HostPlaces& places) {
    for (const HostScope scope : {HostScope::currentUser, HostScope::machine}) {
        for (const KeyPlace place : keyPlaces(scope, places)) {
            for (const HostKey& key : kHostKeys) {
                const std::optional<std::wstring> named = namedManifest(place, key.path);
                if (named && samePath(*named, manifest)) return true;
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
    UndoList undo;
    DWORD result = scope == HostScope::currentUser ? createFolder(folder, undo) : ERROR_SUCCESS;
    if (result == ERROR_SUCCESS) result = writeManifest(manifests[0], chromiumHostManifest(pathUtf8), undo);
    if (result == ERROR_SUCCESS) result = writeManifest(manifests[1], firefoxHostManifest(pathUtf8), undo);
    for (const KeyPlace place : keyPlaces(scope, places)) {
        for (const HostKey& key : kHostKeys) {
            if (result != ERROR_SUCCESS) break;
            result = setDefaultValue(place, key.path, manifests[key.firefox ? 1 : 0], undo);
        }
    }
    if (result != ERROR_SUCCESS) undo.run();
    return result;
}

DWORD uninstallHost(const std::wstring& hostPath, HostScope scope, const HostPlaces& places) {
    DWORD first = ERROR_SUCCESS;
    const auto note = [&first](DWORD result) {
        if (first == ERROR_SUCCESS && result != ERROR_SUCCESS) first = result;
    };
    const std::wstring folder = manifestFolder(scope, hostPath, places);
    std::vector<std::wstring> manifests;
    if (!folder.empty()) manifests = {chromiumManifestPath(folder), firefoxManifestPath(folder)};
    // Where an older /install put the per-user manifests: beside the program.
    const std::wstring beside[2] = {chromiumManifestPath(folderOf(hostPath)), firefoxManifestPath(folderOf(hostPath))};

    // A key is ours when the manifest it names, wherever it lies, names this
    // program; a key that names another copy's manifest stays for that copy.
    for (const KeyPlace place : keyPlaces(scope, places)) {
        for (const HostKey& key : kHostKeys) {
            const std::optional<std::wstring> named = namedManifest(place, key.path);
            if (!named || !isManifestOf(*named, hostPath)) continue;
            const LONG result = deleteHostKey(place, key.path);
            if (result == ERROR_SUCCESS || keyIsGone(place, key.path)) {
                deleteEmptyParent(place, key.path);
            } else {
                note(static_cast<DWORD>(result));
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
        const DWORD result = DeleteFileW(manifest.c_str()) ? ERROR_SUCCESS : GetLastError();
        if (!isAbsence(result)) note(result);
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
    return first;
}

}  // namespace bridge
