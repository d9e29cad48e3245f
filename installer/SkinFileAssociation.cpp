#include "installer/SkinFileAssociation.h"

#include <windows.h>
#include <shlobj.h>

#include <string>
#include <string_view>

#include "common/AsciiText.h"
#include "common/ExceptionBoundary.h"
#include "common/ModulePath.h"
#include "common/ScopedWin.h"
#include "common/VontaraClient.h"

namespace {

constexpr wchar_t kProgId[] = L"Vontara.SkinFile";
constexpr wchar_t kExtensionKey[] = L"SOFTWARE\\Classes\\.sks";
// The programs offered in "Open with" for .sks files, one value each, named
// by its ProgID, whatever the extension's default handler is.
constexpr wchar_t kOpenWithKey[] = L"SOFTWARE\\Classes\\.sks\\OpenWithProgids";
constexpr wchar_t kProgIdKey[] = L"SOFTWARE\\Classes\\Vontara.SkinFile";
constexpr wchar_t kIconKey[] = L"SOFTWARE\\Classes\\Vontara.SkinFile\\DefaultIcon";
constexpr wchar_t kShellKey[] = L"SOFTWARE\\Classes\\Vontara.SkinFile\\shell";
constexpr wchar_t kOpenKey[] = L"SOFTWARE\\Classes\\Vontara.SkinFile\\shell\\open";
constexpr wchar_t kOpenCommandKey[] = L"SOFTWARE\\Classes\\Vontara.SkinFile\\shell\\open\\command";
constexpr wchar_t kInstallVerbKey[] = L"SOFTWARE\\Classes\\Vontara.SkinFile\\shell\\skininstall";
constexpr wchar_t kInstallCommandKey[] = L"SOFTWARE\\Classes\\Vontara.SkinFile\\shell\\skininstall\\command";

// Explorer keeps what it learnt of associations, icons included, until told
// that they changed.
void notifyAssociationChanged() { SHChangeNotify(SHCNE_ASSOCCHANGED, SHCNF_IDLIST, nullptr, nullptr); }

// Our ProgID as the "Open with" choice for .sks files: a value named by it,
// REG_NONE without data, as the shell expects in OpenWithProgids.
int addOpenWithValue() {
    vontara::ScopedRegKey key;
    const LONG result = RegCreateKeyExW(HKEY_CURRENT_USER, kOpenWithKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                                        key.receive(), nullptr);
    if (result != ERROR_SUCCESS) return result;
    return RegSetValueExW(key.get(), kProgId, 0, REG_NONE, nullptr, 0);
}

// Whether the key holds neither values nor subkeys, so that deleting it takes
// nothing but the key.
bool isEmptyKey(HKEY key) {
    DWORD subkeys = 0;
    DWORD values = 0;
    return RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, &values, nullptr, nullptr,
                            nullptr, nullptr) == ERROR_SUCCESS &&
           subkeys == 0 && values == 0;
}

// Whether the key's default value names our ProgID (letter case aside, as the
// registry compares key names), so that it is ours to remove.
bool defaultNamesOurProgId(HKEY key) {
    wchar_t text[64] = {};
    DWORD type = REG_NONE;
    DWORD bytes = sizeof text - sizeof(wchar_t);  // a spare unit keeps the text ended
    if (RegQueryValueExW(key, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(text), &bytes) != ERROR_SUCCESS ||
        type != REG_SZ) {
        return false;
    }
    std::wstring_view value(text, bytes / sizeof(wchar_t));
    while (!value.empty() && value.back() == L'\0') value.remove_suffix(1);
    return vontara::equalsIgnoringAsciiCase(value, kProgId);
}

// Takes our "Open with" value and, when that was all it held, the key.
void removeOpenWithValue() {
    vontara::ScopedRegKey key;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kOpenWithKey, 0, KEY_QUERY_VALUE | KEY_SET_VALUE | DELETE,
                      key.receive()) != ERROR_SUCCESS) {
        return;
    }
    RegDeleteValueW(key.get(), kProgId);
    if (isEmptyKey(key.get())) RegDeleteKeyW(key.get(), L"");
}

// Takes the extension's default value only when it names us, and the key only
// when nothing else is left in it: another program's handler, its "Open with"
// value or any other value or subkey stays with the extension.
void removeExtensionKey() {
    vontara::ScopedRegKey key;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kExtensionKey, 0, KEY_QUERY_VALUE | KEY_SET_VALUE | DELETE,
                      key.receive()) != ERROR_SUCCESS) {
        return;
    }
    if (defaultNamesOurProgId(key.get())) RegDeleteValueW(key.get(), nullptr);
    if (isEmptyKey(key.get())) RegDeleteKeyW(key.get(), L"");
}

int writeAssociation() {
    std::wstring path;
    const DWORD pathResult = vontara::getModulePath(nullptr, path);
    // A path that filled the buffer was cut; the texts built from it would not fit either.
    if (pathResult == ERROR_INSUFFICIENT_BUFFER) return ERROR_FILENAME_EXCED_RANGE;
    if (pathResult != ERROR_SUCCESS) return static_cast<int>(pathResult);

    const std::wstring command = L"\"" + path + L"\" \"%1\"";
    const std::wstring icon = path + L",0";
    if (command.size() > vontara::kMaxTextLength || icon.size() > vontara::kMaxTextLength) {
        return ERROR_FILENAME_EXCED_RANGE;
    }

    const struct {
        const wchar_t* key;
        const wchar_t* value;
    } entries[] = {
        {kExtensionKey, kProgId},
        {kProgIdKey, L"Vontara Skin File"},
        {kIconKey, icon.c_str()},
        {kShellKey, L"open"},
        {kOpenCommandKey, command.c_str()},
        {kInstallVerbKey, L"Install Vontara Skin"},
        {kInstallCommandKey, command.c_str()},
    };
    for (const auto& entry : entries) {
        const int result = setKeyDefaultValue(entry.key, entry.value);
        if (result != ERROR_SUCCESS) return result;
    }
    return addOpenWithValue();
}

}  // namespace

int setKeyDefaultValue(const wchar_t* subkey, const wchar_t* text) {
    vontara::ScopedRegKey key;
    const LONG result = RegCreateKeyExW(HKEY_CURRENT_USER, subkey, 0, nullptr, 0, KEY_SET_VALUE,
                                        nullptr, key.receive(), nullptr);
    if (result != ERROR_SUCCESS) return result;
    const DWORD bytes = static_cast<DWORD>((lstrlenW(text) + 1) * sizeof(wchar_t));
    return RegSetValueExW(key.get(), nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(text), bytes);
}

int deleteUserKey(const wchar_t* subkey) {
    vontara::ScopedRegKey key;
    // DELETE is the right RegDeleteKeyW needs on the key it removes.
    const LONG result = RegOpenKeyExW(HKEY_CURRENT_USER, subkey, 0, DELETE, key.receive());
    if (result != ERROR_SUCCESS) return result;
    RegDeleteKeyW(key.get(), L"");  // refused while the key has subkeys; not reported
    return ERROR_SUCCESS;
}

int registerSkinFileAssociation() {
    const int result = vontara::resultOrFailure(static_cast<int>(ERROR_NOT_ENOUGH_MEMORY), writeAssociation);
    notifyAssociationChanged();  // also after a failure: the keys written before it stay
    return result;
}

int removeSkinFileAssociation() {
    removeOpenWithValue();
    removeExtensionKey();
    // Our ProgID's own keys, deepest first.
    const wchar_t* const keys[] = {
        kOpenCommandKey, kOpenKey, kInstallCommandKey, kInstallVerbKey, kShellKey, kIconKey, kProgIdKey,
    };
    for (const wchar_t* key : keys) deleteUserKey(key);
    notifyAssociationChanged();
    return ERROR_SUCCESS;
}
