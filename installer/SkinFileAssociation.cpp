#include "SkinFileAssociation.h"

#include <windows.h>

#include <string>

#include "ModulePath.h"
#include "ScopedWin.h"
#include "VontaraClient.h"

namespace {

constexpr wchar_t kExtensionKey[] = L"SOFTWARE\\Classes\\.sks";
constexpr wchar_t kProgIdKey[] = L"SOFTWARE\\Classes\\Vontara.SkinFile";
constexpr wchar_t kIconKey[] = L"SOFTWARE\\Classes\\Vontara.SkinFile\\DefaultIcon";
constexpr wchar_t kShellKey[] = L"SOFTWARE\\Classes\\Vontara.SkinFile\\shell";
constexpr wchar_t kOpenKey[] = L"SOFTWARE\\Classes\\Vontara.SkinFile\\shell\\open";
constexpr wchar_t kOpenCommandKey[] = L"SOFTWARE\\Classes\\Vontara.SkinFile\\shell\\open\\command";
constexpr wchar_t kInstallVerbKey[] = L"SOFTWARE\\Classes\\Vontara.SkinFile\\shell\\skininstall";
constexpr wchar_t kInstallCommandKey[] = L"SOFTWARE\\Classes\\Vontara.SkinFile\\shell\\skininstall\\command";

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
        {kExtensionKey, L"Vontara.SkinFile"},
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
    return ERROR_SUCCESS;
}

int removeSkinFileAssociation() {
    const wchar_t* const keys[] = {
        kExtensionKey,      kOpenCommandKey, kOpenKey, kInstallCommandKey,
        kInstallVerbKey,    kShellKey,       kIconKey, kProgIdKey,
    };
    for (const wchar_t* key : keys) deleteUserKey(key);
    return ERROR_SUCCESS;
}
