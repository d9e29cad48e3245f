#include "bridge/HostRegistration.h"

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "bridge/HostManifests.h"
#include "common/RegistryTree.h"
#include "common/ScopedWin.h"
#include "common/TextConversion.h"

namespace bridge {

const HostKey kHostKeys[4] = {
    {L"Software\\Google\\Chrome\\NativeMessagingHosts\\vontara.kemra_bridge", false},
    {L"Software\\Chromium\\NativeMessagingHosts\\vontara.kemra_bridge", false},
    {L"Software\\Microsoft\\Edge\\NativeMessagingHosts\\vontara.kemra_bridge", false},
    {L"Software\\Mozilla\\NativeMessagingHosts\\vontara.kemra_bridge", true},
};

namespace {

std::wstring folderOf(const std::wstring& path) {
    const size_t separator = path.find_last_of(L"\\/");
    return separator == std::wstring::npos ? std::wstring() : path.substr(0, separator + 1);
}

// A manifest of ours is well under a kilobyte; a larger file in its place is
// not read whole.
constexpr DWORD kMaxEarlierFileBytes = 64 * 1024;

// The whole file, or nothing when it is missing, larger than
// kMaxEarlierFileBytes or cannot be read.
std::optional<std::string> readSmallFile(const std::wstring& path) {
    vontara::ScopedHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                           FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return std::nullopt;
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

// Deletes the NativeMessagingHosts key above HKCU\hostKeyPath when it holds
// nothing, neither values nor keys. The browser's own key above it stays:
// the browser may use it, and /install cannot tell whether it made it.
void deleteEmptyParent(const wchar_t* hostKeyPath) {
    const std::wstring path(hostKeyPath);
    const std::wstring parent = path.substr(0, path.find_last_of(L'\\'));
    DWORD subkeys = 0, values = 0;
    {
        vontara::ScopedRegKey key;
        if (RegOpenKeyExW(HKEY_CURRENT_USER, parent.c_str(), 0, KEY_QUERY_VALUE, key.receive()) != ERROR_SUCCESS ||
            RegQueryInfoKeyW(key.get(), nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, &values, nullptr,
                             nullptr, nullptr, nullptr) != ERROR_SUCCESS) {
            return;
        }
    }
    // RegDeleteKeyW refuses a key with subkeys, not one with values: those
    // were counted above.
    if (subkeys == 0 && values == 0) RegDeleteKeyW(HKEY_CURRENT_USER, parent.c_str());
}

// Sets the default value of HKCU\keyPath; its undo deletes a key that this
// call created and gives an existing key its earlier default value (or none).
// Of the keys above it created on the way, the NativeMessagingHosts key
// goes when left empty, as /uninstall removes it.
DWORD setDefaultValue(const wchar_t* keyPath, const std::wstring& text, UndoList& undo) {
    vontara::ScopedRegKey key;
    DWORD disposition = 0;
    LONG result = RegCreateKeyExW(HKEY_CURRENT_USER, keyPath, 0, nullptr, REG_OPTION_NON_VOLATILE,
                                  KEY_QUERY_VALUE | KEY_SET_VALUE, nullptr, key.receive(), &disposition);
    if (result != ERROR_SUCCESS) return static_cast<DWORD>(result);
    const std::wstring path = keyPath;
    if (disposition == REG_CREATED_NEW_KEY) {
        undo.add([path] {
            if (RegDeleteKeyW(HKEY_CURRENT_USER, path.c_str()) == ERROR_SUCCESS) deleteEmptyParent(path.c_str());
        });
    }
    const std::optional<vontara::KeySnapshot::Value> earlier =
        disposition == REG_CREATED_NEW_KEY ? std::nullopt : readDefaultValue(key.get());
    result = RegSetValueExW(key.get(), nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                            static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
    if (result == ERROR_SUCCESS && disposition != REG_CREATED_NEW_KEY) {
        undo.add([path, earlier] {
            vontara::ScopedRegKey existing;
            if (RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, KEY_SET_VALUE, existing.receive()) != ERROR_SUCCESS) {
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

bool isAbsence(DWORD result) { return result == ERROR_FILE_NOT_FOUND || result == ERROR_PATH_NOT_FOUND; }

// Paths compare as the file system compares names: a slash is a backslash,
// and case is ignored by the system's uppercase table.
bool samePath(std::wstring a, std::wstring b) {
    for (std::wstring* path : {&a, &b}) std::replace(path->begin(), path->end(), L'/', L'\\');
    return CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(), static_cast<int>(b.size()),
                                TRUE) == CSTR_EQUAL;
}

// The manifest that HKCU\keyPath names: its default value's text (REG_SZ or
// REG_EXPAND_SZ, unexpanded, up to its first NUL), or nothing.
std::optional<std::wstring> namedManifest(const wchar_t* keyPath) {
    vontara::ScopedRegKey key;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, keyPath, 0, KEY_QUERY_VALUE, key.receive()) != ERROR_SUCCESS) {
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

bool keyIsGone(const wchar_t* keyPath) {
    vontara::ScopedRegKey key;
    return RegOpenKeyExW(HKEY_CURRENT_USER, keyPath, 0, KEY_QUERY_VALUE, key.receive()) == ERROR_FILE_NOT_FOUND;
}

}  // namespace

std::wstring chromiumManifestPath(const std::wstring& hostPath) {
    return folderOf(hostPath) + L"vontara.kemra_bridge-chromium.json";
}

std::wstring firefoxManifestPath(const std::wstring& hostPath) {
    return folderOf(hostPath) + L"vontara.kemra_bridge-firefox.json";
}

DWORD installHost(const std::wstring& hostPath) {
    // A path with an unpaired surrogate would reach the manifest as U+FFFD
    // and name another file.
    const std::string pathUtf8 = vontara::utf8FromWide(hostPath);
    const auto back = vontara::wideFromCodePage(CP_UTF8, pathUtf8);
    if (hostPath.empty() || !back || *back != hostPath) return ERROR_NO_UNICODE_TRANSLATION;

    // A failure undoes only what this call wrote: an earlier install that
    // this one could not replace (a folder the user may not write, say) stays.
    UndoList undo;
    DWORD result = writeManifest(chromiumManifestPath(hostPath), chromiumHostManifest(pathUtf8), undo);
    if (result == ERROR_SUCCESS) {
        result = writeManifest(firefoxManifestPath(hostPath), firefoxHostManifest(pathUtf8), undo);
    }
    for (const HostKey& key : kHostKeys) {
        if (result != ERROR_SUCCESS) break;
        result = setDefaultValue(key.path, key.firefox ? firefoxManifestPath(hostPath) : chromiumManifestPath(hostPath),
                                 undo);
    }
    if (result != ERROR_SUCCESS) undo.run();
    return result;
}

DWORD uninstallHost(const std::wstring& hostPath) {
    DWORD first = ERROR_SUCCESS;
    const auto note = [&first](DWORD result) {
        if (first == ERROR_SUCCESS && result != ERROR_SUCCESS) first = result;
    };
    const std::wstring manifests[2] = {chromiumManifestPath(hostPath), firefoxManifestPath(hostPath)};
    const bool ours[2] = {isManifestOf(manifests[0], hostPath), isManifestOf(manifests[1], hostPath)};

    // A key is ours when it names our manifest and that manifest names this
    // program; a key that names another copy's manifest stays for that copy.
    for (const HostKey& key : kHostKeys) {
        const size_t manifest = key.firefox ? 1 : 0;
        const std::optional<std::wstring> named = namedManifest(key.path);
        if (!ours[manifest] || !named || !samePath(*named, manifests[manifest])) continue;
        // The whole tree: RegDeleteKeyW refuses a key that has subkeys.
        const LONG result = RegDeleteTreeW(HKEY_CURRENT_USER, key.path);
        if (result == ERROR_SUCCESS || keyIsGone(key.path)) {
            deleteEmptyParent(key.path);
        } else {
            note(static_cast<DWORD>(result));
        }
    }

    // The files after the keys, and only those that no key names any more
    // (a key that could not be deleted keeps its manifest), so that no key
    // is left naming a missing file.
    for (size_t index = 0; index < 2; ++index) {
        if (!ours[index]) continue;
        bool named = false;
        for (const HostKey& key : kHostKeys) {
            const std::optional<std::wstring> keyNames = namedManifest(key.path);
            named = named || (keyNames && samePath(*keyNames, manifests[index]));
        }
        if (named) continue;
        const DWORD result = DeleteFileW(manifests[index].c_str()) ? ERROR_SUCCESS : GetLastError();
        if (!isAbsence(result)) note(result);
    }
    return first;
}

}  // namespace bridge
