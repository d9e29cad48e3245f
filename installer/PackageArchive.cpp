#include "PackageArchive.h"

#include <windows.h>

#include <string>
#include <vector>

#include "InstallerState.h"
#include "WideFileFunctions.h"

namespace {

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

// The narrow reader takes 8-bit names in the ANSI code page. Keeping the low
// 8 bits of each unit names the same file only when that code page reads the
// bytes back as exactly the path; otherwise (Ł narrows to A) it may name another.
bool openNarrow(const std::wstring& path, ScopedUnzFile& package) {
    std::string narrow;
    narrow.reserve(path.size());
    for (wchar_t unit : path) narrow.push_back(static_cast<char>(unit & 0xFF));

    const int size = static_cast<int>(narrow.size());
    std::wstring back(narrow.size(), L'\0');
    const int length = size == 0 ? 0 : MultiByteToWideChar(CP_ACP, 0, narrow.data(), size, back.data(), size);
    back.resize(static_cast<size_t>(length));
    if (back != path) return false;

    package.reset(unzOpen(narrow.c_str()));
    return static_cast<bool>(package);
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

// For volumes without 8.3 names and short forms that do not fit.
bool openWide(const std::wstring& path, ScopedUnzFile& package) {
    zlib_filefunc64_def functions;
    fillWideFileFunctions(functions);
    package.reset(unzOpen2_64(path.c_str(), &functions));
    return static_cast<bool>(package);
}

}  // namespace

ScopedUnzFile openPackage() {
    std::wstring& path = installerState.packagePath;
    makeAbsolute(path);

    ScopedUnzFile package;
    if (openNarrow(path, package)) return package;
    if (shortenInPlace(path) && openNarrow(path, package)) return package;
    openWide(path, package);
    return package;
}

bool readCurrentEntryInfo(unzFile file, EntryInfo& entry) {
    entry.name[0] = '\0';
    if (unzGetCurrentFileInfo(file, &entry.info, entry.name, sizeof entry.name, nullptr, 0, nullptr, 0) != UNZ_OK ||
        entry.info.size_filename > kMaxEntryNameBytes) {
        entry.name[0] = '\0';
        return false;
    }
    // A name that fills the buffer comes back unterminated.
    entry.name[entry.info.size_filename] = '\0';
    return true;
}

bool hasReadableData(const unz_file_info& info) {
    const bool encrypted = (info.flag & 1) != 0;
    return !encrypted && (info.compression_method == 0 || info.compression_method == Z_DEFLATED);
}
