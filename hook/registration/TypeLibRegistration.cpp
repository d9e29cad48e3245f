#include "TypeLibRegistration.h"

#include <oleauto.h>

#include <optional>
#include <utility>
#include <vector>

#include "ComOwners.h"
#include "Registrar.h"
#include "RegistryViews.h"
#include "ScopedWin.h"

namespace {

using vontara::ScopedRegKey;

constexpr HRESULT kPathBufferFull = static_cast<HRESULT>(0x8007007Au);  // ERROR_INSUFFICIENT_BUFFER

// The browser's event interface; our library carries a copy of it.
constexpr wchar_t kBrowserEventsKey[] = L"Interface\\{34A715A0-6587-11D0-924A-0020AFC7AC4D}";
// Our own dual interface, which the other bitness's DLL shares.
constexpr wchar_t kHookInterfaceKey[] = L"Interface\\{974BFF32-401C-45CD-B60D-764E6E34540D}";

using RegisterForUser = HRESULT(WINAPI*)(ITypeLib*, OLECHAR*, OLECHAR*);
using UnregisterForUser = HRESULT(WINAPI*)(REFGUID, WORD, WORD, LCID, SYSKIND);

template <typename Function>
Function oleAutomationExport(const char* name) {
    const HMODULE oleAutomation = GetModuleHandleW(L"OLEAUT32.DLL");
    if (oleAutomation == nullptr) return nullptr;
    // Through void (*)() so that the compiler accepts the change of signature.
    return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(GetProcAddress(oleAutomation, name)));
}

// A registry key with everything below it, as read at one moment.
struct KeyCopy {
    struct Value {
        std::wstring name;
        DWORD type = REG_NONE;
        std::vector<BYTE> data;
    };
    std::vector<Value> values;
    std::vector<std::pair<std::wstring, KeyCopy>> subkeys;
};

bool operator==(const KeyCopy::Value& a, const KeyCopy::Value& b) {
    return a.name == b.name && a.type == b.type && a.data == b.data;
}

bool operator==(const KeyCopy& a, const KeyCopy& b) { return a.values == b.values && a.subkeys == b.subkeys; }

// `view` is the KEY_WOW64_* flag (or 0) that every key is opened with.
bool copyKey(HKEY key, REGSAM view, KeyCopy& copy) {
    DWORD subkeyCount = 0, longestSubkey = 0, valueCount = 0, longestName = 0, largestData = 0;
    if (RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &subkeyCount, &longestSubkey, nullptr, &valueCount,
                         &longestName, &largestData, nullptr, nullptr) != ERROR_SUCCESS) {
        return false;
    }
    for (DWORD index = 0; index < valueCount; ++index) {
        KeyCopy::Value value;
        std::vector<wchar_t> name(longestName + 1);
        DWORD nameLength = longestName + 1;
        value.data.resize(largestData);
        DWORD size = largestData;
        if (RegEnumValueW(key, index, name.data(), &nameLength, nullptr, &value.type, value.data.data(), &size) !=
            ERROR_SUCCESS) {
            return false;
        }
        value.name.assign(name.data(), nameLength);
        value.data.resize(size);
        copy.values.push_back(std::move(value));
    }
    for (DWORD index = 0; index < subkeyCount; ++index) {
        std::vector<wchar_t> name(longestSubkey + 1);
        DWORD nameLength = longestSubkey + 1;
        if (RegEnumKeyExW(key, index, name.data(), &nameLength, nullptr, nullptr, nullptr, nullptr) !=
            ERROR_SUCCESS) {
            return false;
        }
        std::pair<std::wstring, KeyCopy> subkey{std::wstring(name.data(), nameLength), KeyCopy{}};
        ScopedRegKey child;
        if (RegOpenKeyExW(key, subkey.first.c_str(), 0, KEY_READ | view, child.receive()) != ERROR_SUCCESS ||
            !copyKey(child.get(), view, subkey.second)) {
            return false;
        }
        copy.subkeys.push_back(std::move(subkey));
    }
    return true;
}

std::optional<KeyCopy> readKey(HKEY root, const wchar_t* path, REGSAM view) {
    ScopedRegKey key;
    if (RegOpenKeyExW(root, path, 0, KEY_READ | view, key.receive()) != ERROR_SUCCESS) return std::nullopt;
    KeyCopy copy;
    if (!copyKey(key.get(), view, copy)) return std::nullopt;
    return copy;
}

void writeKey(HKEY parent, const wchar_t* name, REGSAM view, const KeyCopy& copy) {
    ScopedRegKey key;
    if (RegCreateKeyExW(parent, name, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_READ | KEY_WRITE | view, nullptr,
                        key.receive(), nullptr) != ERROR_SUCCESS) {
        return;
    }
    for (const KeyCopy::Value& value : copy.values) {
        RegSetValueExW(key.get(), value.name.c_str(), 0, value.type, value.data.data(),
                       static_cast<DWORD>(value.data.size()));
    }
    for (const auto& subkey : copy.subkeys) writeKey(key.get(), subkey.first.c_str(), view, subkey.second);
}

// Deletes parent\path with its subtree in one view. RegDeleteTreeW takes no
// view flag, so every level is opened and deleted with it.
void deleteKey(HKEY parent, const std::wstring& path, REGSAM view) {
    {
        ScopedRegKey key;
        if (RegOpenKeyExW(parent, path.c_str(), 0, KEY_READ | KEY_WRITE | view, key.receive()) != ERROR_SUCCESS) {
            return;
        }
        std::vector<std::wstring> subkeys;
        for (DWORD index = 0;; ++index) {
            wchar_t name[256];
            DWORD length = 256;
            if (RegEnumKeyExW(key.get(), index, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) {
                break;
            }
            subkeys.emplace_back(name, length);
        }
        for (const std::wstring& subkey : subkeys) deleteKey(key.get(), subkey, view);
    }
    RegDeleteKeyExW(parent, path.c_str(), view, 0);
}

// The platform's type-library functions overwrite the Interface keys of the
// library's interfaces when they register it and delete them when they
// unregister it, in every registry view. This keeps one such key exactly as
// it was across one such call, in each view where it existed: with
// unlessOwnedBy, not in a view where the key belonged to that library (the
// browser's DWebBrowserEvents2 becomes ours only where it had no owner).
class InterfaceKeyKeeper {
public:
    InterfaceKeyKeeper(const wchar_t* path, const GUID* unlessOwnedBy) : path_(path) {
        if (RegOpenKeyExW(HKEY_CLASSES_ROOT, L"", 0, KEY_READ | KEY_WRITE, classes_.receive()) != ERROR_SUCCESS) {
            return;
        }
        for (const REGSAM view : registryViews(HKEY_CLASSES_ROOT)) {
            std::optional<KeyCopy> copy = readKey(classes_.get(), path, view);
            if (!copy || (unlessOwnedBy != nullptr && belongsTo(*copy, *unlessOwnedBy))) continue;
            saved_.push_back({view, std::move(*copy)});
        }
    }
    InterfaceKeyKeeper(const InterfaceKeyKeeper&) = delete;
    InterfaceKeyKeeper& operator=(const InterfaceKeyKeeper&) = delete;

    // Failures to put it back leave the platform call's result as it is.
    ~InterfaceKeyKeeper() {
        for (const auto& [view, copy] : saved_) {
            const std::optional<KeyCopy> now = readKey(classes_.get(), path_, view);
            if (now && *now == copy) continue;
            deleteKey(classes_.get(), path_, view);
            writeKey(classes_.get(), path_, view, copy);
        }
    }

private:
    static bool belongsTo(const KeyCopy& key, const GUID& library) {
        wchar_t libraryText[40] = {};
        if (StringFromGUID2(library, libraryText, 40) == 0) return false;
        for (const auto& subkey : key.subkeys) {
            if (lstrcmpiW(subkey.first.c_str(), L"TypeLib") != 0) continue;
            for (const KeyCopy::Value& value : subkey.second.values) {
                if (!value.name.empty() || value.type != REG_SZ) continue;
                const std::wstring text(reinterpret_cast<const wchar_t*>(value.data.data()),
                                        value.data.size() / sizeof(wchar_t));
                return lstrcmpiW(text.c_str(), libraryText) == 0;
            }
        }
        return false;
    }

    const wchar_t* path_;
    ScopedRegKey classes_;
    std::vector<std::pair<REGSAM, KeyCopy>> saved_;
};

// The module file's own library, or the .tlb file beside it.
HRESULT loadLibraryOfModule(HINSTANCE module, ComPtr<ITypeLib>& library, ScopedBstr& loadedPath) {
    std::wstring path;
    HRESULT result = readModulePath(module, path);
    if (FAILED(result)) return result;
    result = LoadTypeLib(path.c_str(), library.receive());
    if (FAILED(result)) {
        const std::size_t folderEnd = path.rfind(L'\\');
        const std::size_t dot = path.rfind(L'.');
        if (dot != std::wstring::npos && (folderEnd == std::wstring::npos || dot > folderEnd)) path.erase(dot);
        path += L".tlb";
        if (path.size() + 1 > MAX_PATH) return E_FAIL;
        result = LoadTypeLib(path.c_str(), library.receive());
        if (FAILED(result)) return result;
    }
    loadedPath = ScopedBstr(SysAllocString(path.c_str()));
    return loadedPath.get() != nullptr ? S_OK : E_OUTOFMEMORY;
}

}  // namespace

HRESULT readModulePath(HINSTANCE module, std::wstring& path) {
    wchar_t buffer[MAX_PATH] = {};
    const DWORD length = GetModuleFileNameW(module, buffer, MAX_PATH);
    if (length == 0) return registrar::hresultFromLastError();
    if (length == MAX_PATH) return kPathBufferFull;
    path.assign(buffer, length);
    return S_OK;
}

HRESULT registerTypeLibrary(HINSTANCE module, bool perUser) {
    ComPtr<ITypeLib> library;
    ScopedBstr path;
    HRESULT result = loadLibraryOfModule(module, library, path);
    if (FAILED(result)) return result;

    // The help folder is the one of the library's help file, if it names one.
    ScopedBstr helpFile;
    std::wstring helpFolder;
    const bool hasHelpFile =
        SUCCEEDED(library.get()->GetDocumentation(-1, nullptr, nullptr, nullptr, helpFile.receive())) &&
        helpFile.get() != nullptr;
    if (hasHelpFile) {
        helpFolder = helpFile.get();
        const std::size_t end = helpFolder.find_last_of(L"\\/:");
        helpFolder.erase(end == std::wstring::npos ? 0 : end + 1);
    }
    OLECHAR* helpDirectory = hasHelpFile ? helpFolder.data() : nullptr;

    TLIBATTR* attributes = nullptr;
    GUID libraryId = GUID_NULL;
    if (SUCCEEDED(library.get()->GetLibAttr(&attributes))) {
        libraryId = attributes->guid;
        library.get()->ReleaseTLibAttr(attributes);
    }
    const InterfaceKeyKeeper browserEvents(kBrowserEventsKey, &libraryId);
    const RegisterForUser forUser = perUser ? oleAutomationExport<RegisterForUser>("RegisterTypeLibForUser") : nullptr;
    if (forUser != nullptr) return forUser(library.get(), path.get(), helpDirectory);
    return RegisterTypeLib(library.get(), path.get(), helpDirectory);
}

HRESULT unregisterTypeLibrary(HINSTANCE module, bool perUser, bool otherBitnessStays) {
    ComPtr<ITypeLib> library;
    ScopedBstr path;
    HRESULT result = loadLibraryOfModule(module, library, path);
    if (FAILED(result)) return result;

    TLIBATTR* attributes = nullptr;
    result = library.get()->GetLibAttr(&attributes);
    if (FAILED(result)) return result;
    {
        // While the other bitness's DLL stays registered, the interface keys it
        // shares with us stay as they are, whoever they belong to.
        const GUID* const unlessOurs = otherBitnessStays ? nullptr : &attributes->guid;
        const InterfaceKeyKeeper browserEvents(kBrowserEventsKey, unlessOurs);
        std::optional<InterfaceKeyKeeper> hookInterface;
        if (otherBitnessStays) hookInterface.emplace(kHookInterfaceKey, nullptr);
        const UnregisterForUser forUser =
            perUser ? oleAutomationExport<UnregisterForUser>("UnRegisterTypeLibForUser") : nullptr;
        if (forUser != nullptr) {
            result = forUser(attributes->guid, attributes->wMajorVerNum, attributes->wMinorVerNum, attributes->lcid,
                             attributes->syskind);
        } else {
            result = UnRegisterTypeLib(attributes->guid, attributes->wMajorVerNum, attributes->wMinorVerNum,
                                       attributes->lcid, attributes->syskind);
        }
    }
    library.get()->ReleaseTLibAttr(attributes);
    return result;
}
