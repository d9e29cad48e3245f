#include "installer/PackageExtraction.h"

#include <windows.h>

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "common/ExceptionBoundary.h"
#include "common/PathText.h"
#include "common/ScopedWin.h"
#include "common/TextLimit.h"
#include "common/VontaraClient.h"
#include "installer/DestinationChecks.h"
#include "installer/EntryNames.h"
#include "installer/FileIdentity.h"
#include "installer/InstallerState.h"
#include "installer/IsolatedText.h"
#include "installer/PackageArchive.h"
#include "installer/PackageInspection.h"

namespace {

using vontara::kMaxTextLength;

bool fitsPathLimit(const std::wstring& path) { return path.size() <= kMaxTextLength; }

// Notes why making or writing path failed with error, for the dialog to say.
void noteWriteFailure(ExtractionFailure& failure, DWORD error, const std::wstring& path) {
    failure.writeError = error;
    switch (error) {
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: failure.problem = ExtractionProblem::NoRoom; break;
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
    if (!fitsPathLimit(folder) || !isInsideSkinsFolder(installerState.targetFolder, folder) ||
        !liesInsideSkinsFolder(installerState.targetFolder, *name)) {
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
    if (!liesInsideSkinsFolder(installerState.targetFolder, *name)) return std::nullopt;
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
    if (liesInHeldFolder(file.get(), folder)) return true;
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
                  const std::optional<FileIdentity>& manifestFile, std::optional<FileIdentity>& written,
                  CopyChunk chunk, ExtractionFailure& failure) {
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
    while ((read = unzReadCurrentFile(package, chunk.bytes, static_cast<unsigned>(chunk.size))) > 0) {
        if (!writeAll(file.get(), chunk.bytes, static_cast<DWORD>(read), path, failure)) return false;
        copied += static_cast<std::uint64_t>(read);
    }
    // The reader checks the checksum only once the stated size was reached.
    if (read == 0 && copied == info.info.uncompressed_size && entry.close() == UNZ_OK) return true;
    discardFile(file.get(), path);
    return false;
}

}  // namespace

bool makeDirectoryPath(const std::wstring& path, DWORD* error) {
    return vontara::resultOrFailure(false, [&path, error] {
        if (path.empty()) return false;
        std::wstring folder = path;
        if (folder.back() == L'/') folder.pop_back();
        if (CreateDirectoryW(folder.c_str(), nullptr)) return true;

        // Index 1 on, so that a leading separator does not end a component.
        for (size_t i = 1; i <= folder.size(); ++i) {
            if (i < folder.size() && !vontara::isPathSeparator(folder[i])) continue;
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

// The cause is recorded where it happens, not read from the thread's last
// error at the end: closing the package and the files on the way out may
// change that.
bool extractPackage(InstallProgress& progress, ExtractionFailure* failure, CopyChunk chunk) {
    ExtractionFailure ignored;
    ExtractionFailure& error = failure != nullptr ? *failure : ignored;
    error = ExtractionFailure();
    char ownChunk[kCopyChunkBytes];
    if (chunk.bytes == nullptr || chunk.size == 0) chunk = {ownChunk, sizeof ownChunk};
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
        if (skin && !holdsCheckedSkinFolder(folder, installerState.targetFolder, *installerState.manifest.name)) {
            return false;
        }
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
                if (!extractEntry(archive, entry, path, folder, manifestFile, written, chunk, error)) {
                    return false;
                }
                if (isManifest) manifestFile = written;
            }

            if (index + 1 < package->entryCount && unzGoToNextFile(archive) != UNZ_OK) return false;
        }
        return true;
    });
}
