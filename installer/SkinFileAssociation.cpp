#include "installer/SkinFileAssociation.h"

#include <windows.h>
#include <shlobj.h>

#include <string>
#include <string_view>

#include "common/AsciiText.h"
#include "common/ExceptionBoundary.h"
#include "common/ModulePath.h"
#include "common/RegistryChanges.h"
#include "common/RegistryKey.h"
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

// Whether the key's default value names our ProgID (letter case aside, as the
// registry compares key names), so that it is ours to remove. One read into a
// buffer of our own: removal takes no memory.
bool defaultNamesOurProgId(const vontara::RegistryKey& key) {
    wchar_t text[64] = {};
    DWORD type = REG_NONE;
    DWORD bytes = sizeof text - sizeof(wchar_t);  // a spare unit keeps the text ended
    if (key.queryValue(nullptr, &type, text, bytes) != ERROR_SUCCESS || type != REG_SZ) return false;
    std::wstring_view value(text, bytes / sizeof(wchar_t));
    while (!value.empty() && value.back() == L'\0') value.remove_suffix(1);
    return vontara::equalsIgnoringAsciiCase(value, kProgId);
}

// Takes our "Open with" value and, when that was all it held, the key.
void removeOpenWithValue(vontara::RegistryChanges& changes) {
    vontara::RegistryKey key;
    if (changes.noteRemoval(key.open(HKEY_CURRENT_USER, kOpenWithKey, KEY_SET_VALUE)) != ERROR_SUCCESS ||
        !key.isOpen()) {
        return;
    }
    changes.noteRemoval(key.deleteValue(kProgId));
    key.close();
    changes.note(vontara::removeKey(HKEY_CURRENT_USER, kOpenWithKey, 0, vontara::KeepKey::withContent));
}

// Takes the extension's default value only when it names us, and the key only
// when nothing else is left in it: another program's handler, its "Open with"
// value or any other value or subkey stays with the extension.
void removeExtensionKey(vontara::RegistryChanges& changes) {
    vontara::RegistryKey key;
    if (changes.noteRemoval(key.open(HKEY_CURRENT_USER, kExtensionKey, KEY_QUERY_VALUE | KEY_SET_VALUE)) !=
            ERROR_SUCCESS ||
        !key.isOpen()) {
        return;
    }
    if (defaultNamesOurProgId(key)) changes.noteRemoval(key.deleteValue(nullptr));
    key.close();
    changes.note(vontara::removeKey(HKEY_CURRENT_USER, kExtensionKey, 0, vontara::KeepKey::withContent));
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
    // A failure keeps the keys written before it: the association is the
    // user's own, and a second /install completes it.
    for (const auto& entry : entries) {
        if (const int result = setKeyDefaultValue(entry.key, entry.value)) return result;
    }
    // Our ProgID as the "Open with" choice for .sks files: a value named by
    // it, REG_NONE without data, as the shell expects in OpenWithProgids.
    vontara::RegistryKey openWith;
    if (const LONG created = openWith.create(HKEY_CURRENT_USER, kOpenWithKey, KEY_SET_VALUE)) return created;
    return static_cast<int>(openWith.setValue(kProgId, REG_NONE, nullptr, 0));
}

int removeAssociation() {
    vontara::RegistryChanges changes(vontara::RegistryChanges::AtFailure::keep);
    removeOpenWithValue(changes);
    removeExtensionKey(changes);
    // Our ProgID's own keys, deepest first; one that gained a subkey of
    // another program's stays, and so do the keys above it.
    const wchar_t* const keys[] = {
        kOpenCommandKey, kOpenKey, kInstallCommandKey, kInstallVerbKey, kShellKey, kIconKey, kProgIdKey,
    };
    for (const wchar_t* key : keys) changes.noteRemoval(deleteUserKey(key));
    return static_cast<int>(changes.finish());
}

}  // namespace

int setKeyDefaultValue(const wchar_t* subkey, const wchar_t* text) {
    vontara::RegistryKey key;
    if (const LONG created = key.create(HKEY_CURRENT_USER, subkey, KEY_SET_VALUE)) return static_cast<int>(created);
    return static_cast<int>(key.setString(nullptr, text));
}

int deleteUserKey(const wchar_t* subkey) {
    vontara::RegistryKey key;
    const LONG opened = key.open(HKEY_CURRENT_USER, subkey, KEY_QUERY_VALUE);
    if (opened != ERROR_SUCCESS) return static_cast<int>(opened);
    key.close();
    return static_cast<int>(vontara::removeKey(HKEY_CURRENT_USER, subkey, 0, vontara::KeepKey::withSubkeys));
}

int registerSkinFileAssociation() {
    const int result = vontara::resultOrFailure(static_cast<int>(ERROR_NOT_ENOUGH_MEMORY), writeAssociation);
    notifyAssociationChanged();  // also after a failure: the keys written before it stay
    return result;
}

int removeSkinFileAssociation() {
    const int result = vontara::resultOrFailure(static_cast<int>(ERROR_NOT_ENOUGH_MEMORY), removeAssociation);
    notifyAssociationChanged();
    return result;
}
