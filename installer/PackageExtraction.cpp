#include "PackageExtraction.h"

#include <windows.h>
#include <shlwapi.h>

#include <optional>

#include "EntryNames.h"
#include "InstallerState.h"
#include "ManifestReader.h"
#include "PackageArchive.h"
#include "ScopedWin.h"
#include "VontaraClient.h"

namespace {

using vontara::kMaxTextLength;

bool fitsPathLimit(const std::wstring& path) { return path.size() <= kMaxTextLength; }

// The folder the entries go to; nothing when the package cannot be installed
// there. Refused names and over-long paths create nothing.
std::optional<std::wstring> prepareDestination() {
    if (installerState.kind == PackageKind::Language) {
        std::wstring folder = installerState.targetFolder + vontara::kLanguagesFolderName + L"\\";
        if (!fitsPathLimit(folder)) return std::nullopt;
        return folder;  // provided by the client, never created here
    }
    const std::optional<std::wstring>& name = installerState.manifest.name;
    if (!name || !isSafeSkinName(*name)) return std::nullopt;
    std::wstring folder = installerState.targetFolder + *name;
    if (!fitsPathLimit(folder) || !makeDirectoryPath(folder)) return std::nullopt;
    return folder;
}

std::wstring statusText(const std::wstring& baseName) {
    std::wstring text = L"Installing (" + baseName + L")...";
    if (text.size() > kMaxTextLength) text.resize(kMaxTextLength);
    return text;
}

bool writeAll(HANDLE file, const char* bytes, DWORD size) {
    DWORD written = 0;
    return WriteFile(file, bytes, size, &written, nullptr) && written == size;
}

// Copies the current entry into a new file at path; a file written before a
// failure stays.
bool extractEntry(unzFile package, const std::wstring& path, char* chunk, std::size_t chunkBytes) {
    ScopedCurrentEntry entry(package);
    if (!entry) return false;
    const vontara::ScopedHandle file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                                 FILE_ATTRIBUTE_NORMAL | FILE_ATTRIBUTE_ARCHIVE, nullptr));
    if (!file) return false;
    for (;;) {
        const int read = unzReadCurrentFile(package, chunk, static_cast<unsigned>(chunkBytes));
        if (read < 0) return false;
        if (read == 0) break;
        if (!writeAll(file.get(), chunk, static_cast<DWORD>(read))) return false;
    }
    // Data that decompressed cleanly may still not be what was packed.
    return entry.close() == UNZ_OK;
}

}  // namespace

void locateSkinsFolder() {
    // One spare unit keeps a value stored without its terminator ended.
    wchar_t folder[kMaxTextLength + 2] = {};
    DWORD size = (kMaxTextLength + 1) * sizeof(wchar_t);
    std::wstring target;
    if (SHGetValueW(HKEY_CURRENT_USER, vontara::kClientKey, vontara::kInstallPathValue, nullptr, folder, &size) ==
        ERROR_SUCCESS) {
        target = folder;
    } else {
        wchar_t program[kMaxTextLength + 1] = {};
        GetModuleFileNameW(nullptr, program, kMaxTextLength + 1);
        target = program;
        const size_t slash = target.rfind(L'\\');
        if (slash != std::wstring::npos) target.resize(slash);
    }
    // Nothing is cut: a folder over the path limit makes extraction fail instead.
    target += L"\\";
    target += vontara::kSkinsFolderName;
    target += L"\\";
    installerState.targetFolder = target;
    SetCurrentDirectoryW(target.c_str());
}

bool makeDirectoryPath(const std::wstring& path) {
    if (path.empty()) return false;
    std::wstring folder = path;
    if (folder.back() == L'/') folder.pop_back();
    if (CreateDirectoryW(folder.c_str(), nullptr)) return true;

    // Index 1 on, so that a leading separator does not end a component.
    for (size_t i = 1; i <= folder.size(); ++i) {
        if (i < folder.size() && folder[i] != L'\\' && folder[i] != L'/') continue;
        const std::wstring part = folder.substr(0, i);
        if (!CreateDirectoryW(part.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) return false;
    }
    return true;
}

bool extractPackage(InstallProgress& progress) {
    char chunk[kCopyChunkBytes];
    return extractPackageThrough(progress, chunk, sizeof chunk);
}

bool extractPackageThrough(InstallProgress& progress, char* chunk, std::size_t chunkBytes) {
    const ScopedUnzFile package = openPackage();
    if (!package) return false;
    unz_global_info global;
    if (unzGetGlobalInfo(package.get(), &global) != UNZ_OK) return false;

    const std::optional<std::wstring> destination = prepareDestination();
    if (!destination) return false;
    const bool skin = installerState.kind == PackageKind::Skin;

    for (uLong index = 0; index < global.number_entry; ++index) {
        EntryInfo entry;
        const bool infoRead = readCurrentEntryInfo(package.get(), entry);
        const std::wstring name = utf8ToWide(entry.name).value_or(std::wstring());
        const std::wstring baseName(entryBaseName(std::wstring_view(name)));

        progress.advance();
        progress.showStatus(statusText(baseName));
        if (!infoRead) return false;

        if (!baseName.empty()) {  // folder entries write nothing
            // Inspection refuses these too; the reader would hand over bzip2
            // data undecoded and unchecked.
            if (!hasReadableData(entry.info)) return false;
            const std::wstring path = *destination + (skin ? L"\\" : L"") + baseName;
            if (!fitsPathLimit(path)) return false;
            if (!extractEntry(package.get(), path, chunk, chunkBytes)) return false;
        }

        if (index + 1 < global.number_entry && unzGoToNextFile(package.get()) != UNZ_OK) return false;
    }
    return true;
}
