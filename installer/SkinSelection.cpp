#include "installer/SkinSelection.h"

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <string_view>

#include "common/AsciiText.h"
#include "installer/EntryNames.h"
#include "installer/InstallerState.h"
#include "installer/ManifestScanner.h"
#include "common/RegistryKey.h"
#include "common/ScopedWin.h"
#include "common/TextConversion.h"
#include "common/VontaraClient.h"

namespace {

// Value names read back from the list: at most 255 units plus the terminator.
// A longer name ends the walk, as RegEnumValueW then fails.
constexpr DWORD kValueNameCapacity = 256;

// A C runtime file, opened by its wide name.
struct FileTraits {
    using Value = FILE*;
    static Value none() { return nullptr; }
    static bool isNone(Value file) { return file == nullptr; }
    static void close(Value file) { std::fclose(file); }
};
using ScopedFile = vontara::Scoped<FileTraits>;

void writeSelection(vontara::RegistryKey& key, const wchar_t* valueName, DWORD selected) {
    // A failed write leaves that entry as it was; the list is still updated.
    key.setDword(valueName, selected);
}

// The file's bytes up to its first NUL, without a leading UTF-8 byte order
// mark, as UTF-16; nothing when memory cannot be had.
std::optional<std::wstring> readManifestFile(FILE* file) {
    if (std::fseek(file, 0, SEEK_END) != 0) return std::nullopt;
    const long size = std::ftell(file);
    if (size < 0) return std::nullopt;
    std::rewind(file);

    const std::unique_ptr<char[]> bytes(new (std::nothrow) char[static_cast<size_t>(size) + 1]);
    if (!bytes) return std::nullopt;
    const size_t read = std::fread(bytes.get(), 1, static_cast<size_t>(size), file);
    bytes[read] = '\0';

    const char* text = bytes.get();
    size_t length = std::strlen(text);
    if (length > 3 && std::memcmp(text, "\xEF\xBB\xBF", 3) == 0) {
        text += 3;
        length -= 3;
    }
    // ftell's long keeps the length within what the conversion takes, so
    // nothing here means that memory could not be had.
    return vontara::wideFromCodePage(CP_UTF8, std::string_view(text, length));
}

}  // namespace

// Deliberately not the package rule, where every type but "language" is a
// skin: a declared type that is neither "skin" nor "language" leaves its list
// entry untouched, so such an entry can stay selected beside the new skin.
bool manifestTextIsSkin(std::wstring_view text) {
    const size_t start = text.find(L"<manifest");
    if (start == std::wstring_view::npos) return true;
    const std::optional<std::wstring> type = getManifestAttribute(text.substr(start), L"type");
    return !type || vontara::equalsIgnoringAsciiCase(*type, L"skin");
}

bool isSkinManifest(const std::wstring& valueName) {
    // List entries are relative to the skins folder.
    SetCurrentDirectoryW(installerState.targetFolder.c_str());

    // By its wide name: skin names need not fit the ANSI code page.
    const ScopedFile file(_wfopen(valueName.c_str(), L"rb"));
    if (!file) return false;
    const std::optional<std::wstring> text = readManifestFile(file.get());
    return text && manifestTextIsSkin(*text);
}

bool updateSkinSelection() {
    const ManifestInfo& manifest = installerState.manifest;
    if (!manifest.name || !installerState.manifestFileName) return false;

    // Only a name that extraction could have installed: any other would
    // point the client's list outside its skins folder.
    if (!isSafeSkinName(*manifest.name)) return false;
    const std::wstring newValueName = *manifest.name + L"\\" + *installerState.manifestFileName;
    // A cut name would select a manifest that does not exist, and a name the
    // walk cannot read back would end every later walk at it.
    if (newValueName.size() >= kValueNameCapacity) return false;

    vontara::RegistryKey key;
    // The walk reads the names and rewrites the values; nothing else.
    if (key.open(HKEY_CURRENT_USER, vontara::kSkinsKey, KEY_QUERY_VALUE | KEY_SET_VALUE) != ERROR_SUCCESS) {
        return false;
    }

    bool seen = false;
    std::wstring valueName;
    for (DWORD index = 0; key.value(index, valueName, kValueNameCapacity) == ERROR_SUCCESS; ++index) {
        if (vontara::equalsIgnoringAsciiCase(valueName, newValueName)) {
            // Under the name as stored, so its letter case stays and no twin appears.
            writeSelection(key, valueName.c_str(), 1);
            seen = true;
        } else if (!valueName.empty() && isSkinManifest(valueName)) {
            writeSelection(key, valueName.c_str(), 0);
        }
    }
    if (!seen) writeSelection(key, newValueName.c_str(), 1);
    return true;
}
