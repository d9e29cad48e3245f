#include "installer/PackageExtraction.h"

#include <windows.h>
#include <shlwapi.h>

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "common/AsciiText.h"
#include "installer/DestinationRules.h"
#include "installer/EntryNames.h"
#include "common/ExceptionBoundary.h"
#include "installer/FileIdentity.h"
#include "installer/InstallerState.h"
#include "installer/IsolatedText.h"
#include "installer/ManifestReader.h"
#include "common/ModulePath.h"
#include "installer/PackageArchive.h"
#include "installer/PackageInspection.h"
#include "common/ScopedWin.h"
#include "common/TextLimit.h"
#include "common/VontaraClient.h"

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

// Whether files of these sizes fit the volume of folder and leave its reserve
// free. The folder need not exist yet: its nearest existing ancestor is asked.
bool fitsFreeSpace(const std::wstring& folder, const std::vector<std::uint64_t>& fileSizes) {
    std::wstring probe = folder;
    for (;;) {
        ULARGE_INTEGER available = {};
        if (GetDiskFreeSpaceExW(probe.c_str(), &available, nullptr, nullptr)) {
            // The cluster size is the volume's, asked of its root.
            wchar_t root[kMaxTextLength + 1] = {};
            DWORD sectorsPerCluster = 0, bytesPerSector = 0, freeClusters = 0, clusters = 0;
            if (!GetVolumePathNameW(probe.c_str(), root, kMaxTextLength + 1) ||
                !GetDiskFreeSpaceW(root, &sectorsPerCluster, &bytesPerSector, &freeClusters, &clusters)) {
                return false;
            }
            const std::uint64_t clusterBytes = std::uint64_t{sectorsPerCluster} * bytesPerSector;
            return leavesReserve(bytesOnVolume(fileSizes, clusterBytes), available.QuadPart);
        }
        probe = withoutTrailingSeparators(std::move(probe));
        const size_t slash = probe.rfind(L'\\');
        if (slash == std::wstring::npos) return false;  // no volume found: nothing is written
        probe.resize(slash + 1);
    }
}

bool isNameSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

// Where the skin folder, the skins folder followed by name, lies as the file
// system sees it (an 8.3 alias of Languages is the Languages folder); nothing
// when that cannot be told. Asks the folders that exist so far; whether the
// skin folder itself exists yet is part of the answer.
std::optional<SkinFolderPlace> skinFolderPlace(const std::wstring& name) {
    const std::wstring& skins = installerState.targetFolder;
    std::vector<FolderStep> steps;
    bool complete = true;
    for (size_t end = 0; end <= name.size(); ++end) {
        if (end < name.size() && !isNameSeparator(name[end])) continue;
        const std::wstring folder = skins + name.substr(0, end);
        const std::optional<FileIdentity> identity = identityOfPath(folder);
        if (!identity) {
            complete = false;
            break;
        }
        steps.push_back({*identity, isRedirectingFolder(folder)});
    }
    if (steps.empty() && !complete) return SkinFolderPlace::Inside;  // all of it is yet to be made
    const std::optional<FileIdentity> skinsIdentity = identityOfPath(skins);
    if (!skinsIdentity) return std::nullopt;
    const std::optional<FileIdentity> languages = identityOfPath(skins + vontara::kLanguagesFolderName);
    return placeOfSkinFolder(*skinsIdentity, languages, steps, complete);
}

bool liesInsideSkinsFolder(const std::wstring& name) {
    return skinFolderPlace(name) == SkinFolderPlace::Inside;
}

bool isFolder(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// The folder whose write was refused when path could not be made or written:
// path itself when it is a folder (standing where a file must go), else the
// nearest folder above it that exists, the one the item was to be made in.
std::wstring refusingFolder(std::wstring path) {
    while (!path.empty() && !isFolder(path)) {
        path = withoutTrailingSeparators(std::move(path));
        const size_t slash = path.find_last_of(L"\\/");
        if (slash == std::wstring::npos) break;
        path.resize(slash);
    }
    return withoutTrailingSeparators(std::move(path));
}

// Notes why making or writing path failed with error, for the dialog to say.
void noteWriteFailure(ExtractionFailure& failure, DWORD error, const std::wstring& path) {
    failure.writeError = error;
    switch (error) {
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        failure.problem = ExtractionProblem::NoRoom;
        break;
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT:
        failure.problem = ExtractionProblem::WriteRefused;
        failure.folder = refusingFolder(path);
        break;
    case ERROR_PATH_NOT_FOUND:
        // The client makes its Languages folder; extraction never does.
        if (installerState.kind == PackageKind::Language &&
            !isFolder(installerState.targetFolder + vontara::kLanguagesFolderName)) {
            failure.problem = ExtractionProblem::NoLanguagesFolder;
        }
        break;
    }
}

// The folder the entries go to; nothing when the package cannot be installed
// there. Refused names, over-long paths and too little room create nothing.
// Too little room, and a skin folder that cannot be created, are noted in failure.
std::optional<std::wstring> prepareDestination(const std::vector<std::uint64_t>& fileSizes,
                                               ExtractionFailure& failure) {
    if (installerState.targetFolder.empty()) return std::nullopt;  // the skins folder is unknown
    if (installerState.kind == PackageKind::Language) {
        std::wstring folder = installerState.targetFolder + vontara::kLanguagesFolderName + L"\\";
        if (!fitsPathLimit(folder)) return std::nullopt;
        if (!fitsFreeSpace(folder, fileSizes)) {
            failure.problem = ExtractionProblem::NoRoom;
            return std::nullopt;
        }
        return folder;  // provided by the client, never created here
    }
    const std::optional<std::wstring>& name = installerState.manifest.name;
    if (!name || !isSafeSkinName(*name)) return std::nullopt;
    std::wstring folder = installerState.targetFolder + *name;
    // The spelling first, then the folders themselves: before anything is
    // created on what exists so far, and again on the skin folder once made.
    if (!fitsPathLimit(folder) || !isInsideSkinsFolder(folder) || !liesInsideSkinsFolder(*name)) {
        return std::nullopt;
    }
    if (!fitsFreeSpace(folder, fileSizes)) {
        failure.problem = ExtractionProblem::NoRoom;
        return std::nullopt;
    }
    DWORD error = ERROR_SUCCESS;
    if (!makeDirectoryPath(folder, &error)) {
        noteWriteFailure(failure, error, folder);
        return std::nullopt;
    }
    if (!liesInsideSkinsFolder(*name)) return std::nullopt;
    return folder;
}

// The entry's name set apart, so that right-to-left text or marks in it
// cannot reorder the rest of the line.
std::wstring statusText(const std::wstring& baseName) {
    return vontara::cutToTextLimit(L"Installing (" + isolatedText(baseName) + L")...");
}

bool writeAll(HANDLE file, const char* bytes, DWORD size, const std::wstring& path, ExtractionFailure& failure) {
    DWORD written = 0;
    if (!WriteFile(file, bytes, size, &written, nullptr)) {
        noteWriteFailure(failure, GetLastError(), path);
        return false;
    }
    return written == size;
}

// The folder the entries go to, held open from its last check until the
// last file is written, and the identity it had then. Held without
// FILE_SHARE_DELETE: renaming or deleting a folder asks for DELETE access,
// which Windows then refuses to everyone else (Wine does not).
struct HeldFolder {
    vontara::ScopedHandle handle;
    std::optional<FileIdentity> identity;  // absent when it could not be opened
};

HeldFolder holdFolder(const std::wstring& folder) {
    HeldFolder held;
    held.handle.reset(CreateFileW(folder.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (held.handle) held.identity = identityOf(held.handle.get());
    return held;
}

// The skin folder, held, once more judged where it lies: what is held is
// what the check saw at the folder's path, so that a link put there before
// the hold is not taken for the folder that was made.
bool holdsCheckedSkinFolder(const HeldFolder& held, const std::wstring& folder, const std::wstring& name) {
    return held.identity && liesInsideSkinsFolder(name) && identityOfPath(folder) == held.identity;
}

void (*beforeDiscard)(const std::wstring& path) = nullptr;

// Deletes the open file through its handle (which needs DELETE access), so
// that whatever its path names by now is left alone.
void discardFile(HANDLE file, const std::wstring& path) {
    if (beforeDiscard != nullptr) beforeDiscard(path);
    FILE_DISPOSITION_INFO disposition = {TRUE};  // its member's name is a macro of the headers
    SetFileInformationByHandle(file, FileDispositionInfo, &disposition, sizeof disposition);
}

// Opens the file at path for writing, creating it when missing and emptying
// nothing, and checks through the handle that it lies in the held folder.
// The path is resolved anew at each open: a junction or symbolic link that
// another process put in place of the folder, or of the file, since the
// folder was checked leads elsewhere. A file found elsewhere fails; it is
// deleted when this open created it, and left as it was (unwritten,
// unemptied) when it was there before, as someone else's file. A file that
// cannot be opened is noted in failure.
bool openEntryFile(const std::wstring& path, const HeldFolder& folder, vontara::ScopedHandle& file,
                   ExtractionFailure& failure) {
    const HANDLE opened = CreateFileW(path.c_str(), GENERIC_WRITE | FILE_READ_ATTRIBUTES | DELETE, 0, nullptr,
                                      OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_ATTRIBUTE_ARCHIVE, nullptr);
    const DWORD openError = GetLastError();  // ERROR_ALREADY_EXISTS after success: the file was there
    file.reset(opened);
    if (!file) {
        noteWriteFailure(failure, openError, path);
        return false;
    }
    const bool existed = openError == ERROR_ALREADY_EXISTS;
    if (folder.identity && folderIdentityOf(file.get()) == folder.identity) return true;
    if (!existed) discardFile(file.get(), path);
    file.reset();
    return false;
}

// Copies the current entry into the file at path, created or emptied, and
// says which file that was. The file must lie in the held folder (see
// openEntryFile). The manifest's file, once written, is never opened for
// another entry: a name that is another name of it (an 8.3 alias, a case
// the file system folds) fails before its bytes are touched. Data that ends
// before its stated size, fails to decode or does not match its checksum is
// never left as an installed file; a file whose write failed stays as
// written. A file that cannot be created or written is noted in failure.
bool extractEntry(unzFile package, const EntryInfo& info, const std::wstring& path, const HeldFolder& folder,
                  const std::optional<FileIdentity>& manifestFile, std::optional<FileIdentity>& written, char* chunk,
                  std::size_t chunkBytes, ExtractionFailure& failure) {
    ScopedCurrentEntry entry(package);
    if (!entry) return false;
    vontara::ScopedHandle file;
    if (!openEntryFile(path, folder, file, failure)) return false;
    written = identityOf(file.get());
    if (!written || (manifestFile && *written == *manifestFile)) return false;
    if (!SetEndOfFile(file.get())) {  // still at its start: emptied, as a new file
        noteWriteFailure(failure, GetLastError(), path);
        return false;
    }
    std::uint64_t copied = 0;
    int read = 0;
    while ((read = unzReadCurrentFile(package, chunk, static_cast<unsigned>(chunkBytes))) > 0) {
        if (!writeAll(file.get(), chunk, static_cast<DWORD>(read), path, failure)) return false;
        copied += static_cast<std::uint64_t>(read);
    }
    // The reader checks the checksum only once the stated size was reached.
    if (read == 0 && copied == info.info.uncompressed_size && entry.close() == UNZ_OK) return true;
    discardFile(file.get(), path);
    return false;
}

}  // namespace

void locateSkinsFolder() {
    installerState.targetFolder = vontara::resultOrFailure(std::wstring(), [] {
        // One spare unit keeps a value stored without its terminator ended.
        wchar_t folder[kMaxTextLength + 2] = {};
        DWORD size = (kMaxTextLength + 1) * sizeof(wchar_t);
        const LSTATUS read =
            SHGetValueW(HKEY_CURRENT_USER, vontara::kClientKey, vontara::kInstallPathValue, nullptr, folder, &size);
        // A value cut to what fits would name another folder: no skins folder then.
        if (read == ERROR_MORE_DATA) return std::wstring();

        std::wstring target;
        if (read == ERROR_SUCCESS && isAbsoluteFolder(folder)) {
            target = folder;
        } else {
            // Missing, empty or relative (which would follow the current drive and directory).
            // A program path that was cut could name another folder: none then, as above.
            if (vontara::getModulePath(nullptr, target) != ERROR_SUCCESS) return std::wstring();
            const size_t slash = target.rfind(L'\\');
            if (slash != std::wstring::npos) target.resize(slash);
        }
        // Nothing is cut: a folder over the path limit makes extraction fail instead.
        target += L"\\";
        target += vontara::kSkinsFolderName;
        target += L"\\";
        return target;
    });
    if (!installerState.targetFolder.empty()) SetCurrentDirectoryW(installerState.targetFolder.c_str());
}

bool makeDirectoryPath(const std::wstring& path, DWORD* error) {
    return vontara::resultOrFailure(false, [&path, error] {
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
                if (error != nullptr) *error = failure;
                return false;
            }
        }
        return true;
    });
}

void setBeforeDiscard(void (*hook)(const std::wstring& path)) { beforeDiscard = hook; }

bool extractPackage(InstallProgress& progress) {
    DWORD writeError = ERROR_SUCCESS;
    return extractPackage(progress, writeError);
}

bool extractPackage(InstallProgress& progress, ExtractionFailure& failure) {
    char chunk[kCopyChunkBytes];
    return extractPackageThrough(progress, chunk, sizeof chunk, &failure);
}

bool extractPackage(InstallProgress& progress, DWORD& writeError) {
    ExtractionFailure failure;
    const bool extracted = extractPackage(progress, failure);
    writeError = failure.writeError;
    return extracted;
}

// The cause is recorded where it happens, not read from the thread's last
// error at the end: closing the package and the files on the way out may
// change that.
bool extractPackageThrough(InstallProgress& progress, char* chunk, std::size_t chunkBytes,
                           ExtractionFailure* failure) {
    ExtractionFailure ignored;
    ExtractionFailure& error = failure != nullptr ? *failure : ignored;
    error = ExtractionFailure();
    return vontara::resultOrFailure(false, [&] {
        const std::optional<CountedPackage> package = openCountedPackage();
        if (!package) return false;
        const unzFile archive = package->archive.get();

        // Every rule of inspection again, before anything is written: what was
        // inspected is what is installed, and nothing inspection refuses is.
        PackageSurvey survey;
        if (!surveyPackage(archive, package->entryCount, {}, survey) || !survey.manifestFound) return false;
        if (unzGoToFirstFile(archive) != UNZ_OK) return false;

        const std::optional<std::wstring> destination = prepareDestination(survey.fileSizes, error);
        if (!destination) return false;
        const bool skin = installerState.kind == PackageKind::Skin;
        const HeldFolder folder = holdFolder(*destination);
        if (skin && !holdsCheckedSkinFolder(folder, *destination, *installerState.manifest.name)) return false;
        bool manifestReached = false;
        std::optional<FileIdentity> manifestFile;  // once written

        for (std::uint64_t index = 0; index < package->entryCount; ++index) {
            EntryInfo entry;
            const bool infoRead = readCurrentEntryInfo(archive, entry);
            const std::wstring name = decodedEntryName(entry);
            const std::wstring baseName(entryBaseName(std::wstring_view(name)));

            progress.advance();
            progress.showStatus(statusText(baseName));
            if (!infoRead) return false;

            // The manifest entry is the first one that the survey took for it.
            const bool isManifest = !manifestReached && isManifestEntryName(storedEntryName(entry));
            manifestReached = manifestReached || isManifest;
            if (!baseName.empty()) {  // folder entries write nothing; the survey checked the rest
                const std::wstring path = *destination + (skin ? L"\\" : L"") + baseName;
                if (!fitsPathLimit(path)) return false;
                std::optional<FileIdentity> written;
                if (!extractEntry(archive, entry, path, folder, manifestFile, written, chunk, chunkBytes, error)) {
                    return false;
                }
                if (isManifest) manifestFile = written;
            }

            if (index + 1 < package->entryCount && unzGoToNextFile(archive) != UNZ_OK) return false;
        }
        return true;
    });
}
