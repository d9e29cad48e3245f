#include "installer/PackageArchive.h"

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

#include "installer/InstallerState.h"
#include "common/ScopedWin.h"
#include "common/TextConversion.h"
#include "installer/WideFileFunctions.h"

namespace {

// Size of a local file header before its name and extra field.
constexpr ZPOS64_T kLocalHeaderBytes = 30;

// The package file, open from the first opening until releasePackage.
struct HeldPackage {
    vontara::ScopedHandle file;
    std::wstring path;  // the packagePath it was opened by
};
HeldPackage held;

// Relative paths would follow the current directory, which locating the
// skins folder changes between inspection and extraction.
void makeAbsolute(std::wstring& path) {
    const DWORD needed = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (needed == 0) return;
    std::wstring full(needed, L'\0');
    const DWORD length = GetFullPathNameW(path.c_str(), needed, full.data(), nullptr);
    if (length == 0 || length >= needed) return;
    full.resize(length);
    path = std::move(full);
}

// Whether keeping the low 8 bits of each unit names this path in the ANSI
// code page (Ł narrows to A, another file). Packages were once opened by
// such narrow names; a path that has none is replaced by its short form.
bool hasNarrowName(const std::wstring& path) {
    std::string narrow;
    narrow.reserve(path.size());
    for (wchar_t unit : path) narrow.push_back(static_cast<char>(unit & 0xFF));

    const std::optional<std::wstring> back = vontara::wideFromCodePage(CP_ACP, narrow);
    return back && *back == path;
}

// The short form replaces the path only when it fits the path's own length
// plus one unit, as an in-place call would; false when none was obtained.
bool shortenInPlace(std::wstring& path) {
    std::vector<wchar_t> buffer(path.size() + 1, L'\0');
    const DWORD result = GetShortPathNameW(path.c_str(), buffer.data(), static_cast<DWORD>(buffer.size()));
    if (result == 0) return false;
    if (result < buffer.size()) path.assign(buffer.data(), result);
    return true;
}

ScopedUnzFile openHeld() {
    zlib_filefunc64_def functions;
    fillHeldFileFunctions(functions, held.file.get());
    return ScopedUnzFile(unzOpen2_64(held.path.c_str(), &functions));
}

// Holds the file at path, denying writers, and opens it as an archive; holds
// nothing when either fails.
ScopedUnzFile holdAndOpen(const std::wstring& path) {
    held.file.reset(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
    held.path = path;
    ScopedUnzFile package;
    if (held.file) package = openHeld();
    if (!package) releasePackage();
    return package;
}

}  // namespace

ScopedUnzFile openPackage() {
    std::wstring& path = installerState.packagePath;
    makeAbsolute(path);
    if (held.file && held.path == path) return openHeld();
    releasePackage();

    if (hasNarrowName(path)) {
        ScopedUnzFile package = holdAndOpen(path);
        if (package) return package;
    }
    shortenInPlace(path);
    return holdAndOpen(path);
}

void releasePackage() {
    held.file.reset();
    held.path.clear();
}

std::optional<CountedPackage> openCountedPackage() {
    CountedPackage package{openPackage()};
    if (!package.archive) return std::nullopt;
    unz_global_info64 global;
    if (unzGetGlobalInfo64(package.archive.get(), &global) != UNZ_OK) return std::nullopt;
    package.entryCount = global.number_entry;
    return std::optional<CountedPackage>(std::move(package));
}

bool readCurrentEntryInfo(unzFile file, EntryInfo& entry) {
    entry.name[0] = '\0';
    if (unzGetCurrentFileInfo64(file, &entry.info, entry.name, sizeof entry.name, nullptr, 0, nullptr, 0) != UNZ_OK ||
        entry.info.size_filename > kMaxEntryNameBytes) {
        entry.name[0] = '\0';
        entry.info.size_filename = 0;  // never more than the fetched bytes
        return false;
    }
    // A name that fills the buffer comes back unterminated.
    entry.name[entry.info.size_filename] = '\0';
    return true;
}

std::wstring decodedEntryName(const EntryInfo& entry) {
    const bool utf8Flag = (entry.info.flag & 0x800) != 0;  // general-purpose bit 11
    return decodeEntryName(storedEntryName(entry), utf8Flag);
}

bool hasReadableData(const unz_file_info64& info) {
    const bool encrypted = (info.flag & 1) != 0;
    return !encrypted && (info.compression_method == 0 || info.compression_method == Z_DEFLATED);
}

bool readCurrentEntryRange(unzFile file, const EntryInfo& entry, EntryRange& range) {
    // Opening checks the local header against the central one (the name's
    // length among it) and leaves the position at the start of the data.
    ScopedCurrentEntry opened(file);
    if (!opened) return false;
    const int localExtraBytes = unzGetLocalExtrafield(file, nullptr, 0);
    if (localExtraBytes < 0) return false;
    const ZPOS64_T data = unzGetCurrentFileZStreamPos64(file);
    const ZPOS64_T header = kLocalHeaderBytes + entry.info.size_filename + static_cast<ZPOS64_T>(localExtraBytes);
    if (data < header) return false;
    range.begin = data - header;
    range.end = data + entry.info.compressed_size;
    if (range.end < data) return false;  // wrapped
    return true;
}
