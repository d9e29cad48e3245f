#include "PackageExtraction.h"

#include <windows.h>
#include <shlwapi.h>

#include <cstdint>
#include <exception>
#include <optional>
#include <string_view>

#include "AsciiText.h"
#include "EntryNames.h"
#include "InstallerState.h"
#include "ManifestReader.h"
#include "ModulePath.h"
#include "PackageArchive.h"
#include "PackageCheck.h"
#include "ScopedWin.h"
#include "VontaraClient.h"

namespace {

using vontara::kMaxTextLength;

bool fitsPathLimit(const std::wstring& path) { return path.size() <= kMaxTextLength; }

// A drive path ("C:\...") or a UNC path ("\\server\share..."): the only
// client folders that do not depend on the current drive or directory.
bool isAbsoluteFolder(std::wstring_view path) {
    const auto isSeparator = [](wchar_t c) { return c == L'\\' || c == L'/'; };
    const auto isLetter = [](wchar_t c) { return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z'); };
    if (path.size() >= 3 && isLetter(path[0]) && path[1] == L':' && isSeparator(path[2])) return true;
    if (path.size() < 5 || path[0] != L'\\' || path[1] != L'\\') return false;
    const size_t shareStart = path.find(L'\\', 2);
    return shareStart != std::wstring_view::npos && shareStart > 2 && shareStart + 1 < path.size() &&
           path[shareStart + 1] != L'\\';
}

std::optional<std::wstring> fullPathOf(const std::wstring& path) {
    wchar_t full[kMaxTextLength + 1] = {};
    const DWORD length = GetFullPathNameW(path.c_str(), kMaxTextLength + 1, full, nullptr);
    if (length == 0 || length > kMaxTextLength) return std::nullopt;
    return std::wstring(full, length);
}

std::wstring withoutTrailingSeparators(std::wstring path) {
    while (!path.empty() && (path.back() == L'\\' || path.back() == L'/')) path.pop_back();
    return path;
}

// Whether the skin folder, made absolute as the platform will resolve it,
// lies strictly inside the skins folder and is not its Languages folder.
bool isInsideSkinsFolder(const std::wstring& folder) {
    const std::optional<std::wstring> full = fullPathOf(folder);
    const std::optional<std::wstring> skins = fullPathOf(installerState.targetFolder);
    if (!full || !skins) return false;
    const std::wstring inner = withoutTrailingSeparators(*full);
    const std::wstring outer = withoutTrailingSeparators(*skins) + L"\\";
    const std::wstring_view start = std::wstring_view(inner).substr(0, outer.size());
    if (inner.size() <= outer.size() || !vontara::equalsIgnoringAsciiCase(start, outer)) return false;
    return !vontara::equalsIgnoringAsciiCase(inner, outer + vontara::kLanguagesFolderName);
}

// Whether bytes fit the free space that the volume of folder offers this
// user. The folder need not exist yet: its nearest existing ancestor is asked.
bool fitsFreeSpace(const std::wstring& folder, std::uint64_t bytes) {
    std::wstring probe = folder;
    for (;;) {
        ULARGE_INTEGER available = {};
        if (GetDiskFreeSpaceExW(probe.c_str(), &available, nullptr, nullptr)) return bytes <= available.QuadPart;
        probe = withoutTrailingSeparators(std::move(probe));
        const size_t slash = probe.rfind(L'\\');
        if (slash == std::wstring::npos) return false;  // no volume found: nothing is written
        probe.resize(slash + 1);
    }
}

// Creates the folder and its missing parents; a creation that failed leaves
// its error code in error.
bool makeDirectories(const std::wstring& path, DWORD& error);

// The folder the entries go to; nothing when the package cannot be installed
// there. Refused names, over-long paths and too little room create nothing.
// A skin folder that cannot be created leaves the system's reason in writeError.
std::optional<std::wstring> prepareDestination(std::uint64_t statedBytes, DWORD& writeError) {
    if (installerState.targetFolder.empty()) return std::nullopt;  // the skins folder is unknown
    if (installerState.kind == PackageKind::Language) {
        std::wstring folder = installerState.targetFolder + vontara::kLanguagesFolderName + L"\\";
        if (!fitsPathLimit(folder) || !fitsFreeSpace(folder, statedBytes)) return std::nullopt;
        return folder;  // provided by the client, never created here
    }
    const std::optional<std::wstring>& name = installerState.manifest.name;
    if (!name || !isSafeSkinName(*name)) return std::nullopt;
    std::wstring folder = installerState.targetFolder + *name;
    if (!fitsPathLimit(folder) || !isInsideSkinsFolder(folder) || !fitsFreeSpace(folder, statedBytes)) {
        return std::nullopt;
    }
    if (!makeDirectories(folder, writeError)) return std::nullopt;
    return folder;
}

std::wstring statusText(const std::wstring& baseName) {
    std::wstring text = L"Installing (" + baseName + L")...";
    if (text.size() > kMaxTextLength) text.resize(kMaxTextLength);
    return text;
}

bool writeAll(HANDLE file, const char* bytes, DWORD size, DWORD& writeError) {
    DWORD written = 0;
    if (!WriteFile(file, bytes, size, &written, nullptr)) {
        writeError = GetLastError();
        return false;
    }
    return written == size;
}

// Copies the current entry into a new file at path. Data that ends before
// its stated size, fails to decode or does not match its checksum is never
// left as an installed file; a file whose write failed stays as written.
// A file that cannot be created or written leaves the system's reason in writeError.
bool extractEntry(unzFile package, const EntryInfo& info, const std::wstring& path, char* chunk,
                  std::size_t chunkBytes, DWORD& writeError) {
    ScopedCurrentEntry entry(package);
    if (!entry) return false;
    {
        const vontara::ScopedHandle file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                                     FILE_ATTRIBUTE_NORMAL | FILE_ATTRIBUTE_ARCHIVE, nullptr));
        if (!file) {
            writeError = GetLastError();
            return false;
        }
        std::uint64_t copied = 0;
        int read = 0;
        while ((read = unzReadCurrentFile(package, chunk, static_cast<unsigned>(chunkBytes))) > 0) {
            if (!writeAll(file.get(), chunk, static_cast<DWORD>(read), writeError)) return false;
            copied += static_cast<std::uint64_t>(read);
        }
        // The reader checks the checksum only once the stated size was reached.
        if (read == 0 && copied == info.info.uncompressed_size && entry.close() == UNZ_OK) return true;
    }
    DeleteFileW(path.c_str());
    return false;
}

bool extractThrough(InstallProgress& progress, char* chunk, std::size_t chunkBytes, DWORD& writeError) {
    const ScopedUnzFile package = openPackage();
    if (!package) return false;
    unz_global_info64 global;
    if (unzGetGlobalInfo64(package.get(), &global) != UNZ_OK) return false;

    // Every rule of inspection again, before anything is written: what was
    // inspected is what is installed, and nothing inspection refuses is.
    PackageSurvey survey;
    if (!surveyPackage(package.get(), global.number_entry, {}, survey) || !survey.manifestFound) return false;
    if (unzGoToFirstFile(package.get()) != UNZ_OK) return false;

    const std::optional<std::wstring> destination = prepareDestination(survey.statedBytes, writeError);
    if (!destination) return false;
    const bool skin = installerState.kind == PackageKind::Skin;

    for (std::uint64_t index = 0; index < global.number_entry; ++index) {
        EntryInfo entry;
        const bool infoRead = readCurrentEntryInfo(package.get(), entry);
        const std::wstring name = decodedEntryName(entry);
        const std::wstring baseName(entryBaseName(std::wstring_view(name)));

        progress.advance();
        progress.showStatus(statusText(baseName));
        if (!infoRead) return false;

        if (!baseName.empty()) {  // folder entries write nothing; the survey checked the rest
            const std::wstring path = *destination + (skin ? L"\\" : L"") + baseName;
            if (!fitsPathLimit(path)) return false;
            if (!extractEntry(package.get(), entry, path, chunk, chunkBytes, writeError)) return false;
        }

        if (index + 1 < global.number_entry && unzGoToNextFile(package.get()) != UNZ_OK) return false;
    }
    return true;
}

void locateFolder() {
    // One spare unit keeps a value stored without its terminator ended.
    wchar_t folder[kMaxTextLength + 2] = {};
    DWORD size = (kMaxTextLength + 1) * sizeof(wchar_t);
    const LSTATUS read =
        SHGetValueW(HKEY_CURRENT_USER, vontara::kClientKey, vontara::kInstallPathValue, nullptr, folder, &size);
    installerState.targetFolder.clear();
    // A value cut to what fits would name another folder: no skins folder then.
    if (read == ERROR_MORE_DATA) return;

    std::wstring target;
    if (read == ERROR_SUCCESS && isAbsoluteFolder(folder)) {
        target = folder;
    } else {
        // Missing, empty or relative (which would follow the current drive and directory).
        // A program path that was cut could name another folder: none then, as above.
        if (vontara::getModulePath(nullptr, target) != ERROR_SUCCESS) return;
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

bool makeDirectories(const std::wstring& path, DWORD& error) {
    if (path.empty()) return false;
    std::wstring folder = path;
    if (folder.back() == L'/') folder.pop_back();
    if (CreateDirectoryW(folder.c_str(), nullptr)) return true;

    // Index 1 on, so that a leading separator does not end a component.
    for (size_t i = 1; i <= folder.size(); ++i) {
        if (i < folder.size() && folder[i] != L'\\' && folder[i] != L'/') continue;
        const std::wstring part = folder.substr(0, i);
        if (CreateDirectoryW(part.c_str(), nullptr)) continue;
        const DWORD failure = GetLastError();
        if (failure != ERROR_ALREADY_EXISTS) {
            error = failure;
            return false;
        }
    }
    return true;
}

// The cause is recorded where it happens, not read from the thread's last
// error at the end: closing the package and the files on the way out may
// change that. Allocation failures end the operation, not the program.
bool extractGuarded(InstallProgress& progress, char* chunk, std::size_t chunkBytes, DWORD& writeError) {
    writeError = ERROR_SUCCESS;
    try {
        return extractThrough(progress, chunk, chunkBytes, writeError);
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace

// Allocation failures end the operation, not the program.
void locateSkinsFolder() {
    try {
        locateFolder();
    } catch (const std::exception&) {
        installerState.targetFolder.clear();
    }
}

bool makeDirectoryPath(const std::wstring& path) {
    try {
        DWORD error = ERROR_SUCCESS;
        return makeDirectories(path, error);
    } catch (const std::exception&) {
        return false;
    }
}

bool extractPackage(InstallProgress& progress) {
    DWORD writeError = ERROR_SUCCESS;
    return extractPackage(progress, writeError);
}

bool extractPackage(InstallProgress& progress, DWORD& writeError) {
    char chunk[kCopyChunkBytes];
    return extractGuarded(progress, chunk, sizeof chunk, writeError);
}

bool extractPackageThrough(InstallProgress& progress, char* chunk, std::size_t chunkBytes) {
    DWORD writeError = ERROR_SUCCESS;
    return extractGuarded(progress, chunk, chunkBytes, writeError);
}
