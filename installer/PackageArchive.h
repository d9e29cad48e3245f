// The one rule by which the installer opens its package, and small owners for
// the open archive and its open entry.
#pragma once

#include <unzip.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "installer/EntryNames.h"
#include "common/ScopedWin.h"

// An archive opened by the unz* interface; a null archive means "nothing".
struct UnzFileTraits {
    using Value = unzFile;
    static Value none() { return nullptr; }
    static bool isNone(Value file) { return file == nullptr; }
    static void close(Value file) { unzClose(file); }
};
using ScopedUnzFile = vontara::Scoped<UnzFileTraits>;

// The archive's current entry, opened for reading until close() or the end of scope.
class ScopedCurrentEntry {
public:
    explicit ScopedCurrentEntry(unzFile file) : file_(file), open_(unzOpenCurrentFile(file) == UNZ_OK) {}
    ScopedCurrentEntry(const ScopedCurrentEntry&) = delete;
    ScopedCurrentEntry& operator=(const ScopedCurrentEntry&) = delete;
    ~ScopedCurrentEntry() { close(); }

    explicit operator bool() const { return open_; }
    // UNZ_CRCERROR after a complete read whose checksum does not match.
    int close() {
        if (!open_) return UNZ_OK;
        open_ = false;
        return unzCloseCurrentFile(file_);
    }

private:
    unzFile file_;
    bool open_;
};

// Opens the package named by installerState.packagePath; null when no way
// opens it. Makes packagePath absolute first and may replace it by its short
// form, so that later openings start from what worked.
// The package file stays open, shared for reading only, until releasePackage:
// no other program can change it between inspection and extraction, and every
// later opening of the same path reads that same file.
ScopedUnzFile openPackage();

// Closes the held package file (no archive of it may be open).
void releasePackage();

// The package as every operation on it starts: opened by openPackage, with
// the entry count of its global information.
struct CountedPackage {
    ScopedUnzFile archive;
    std::uint64_t entryCount = 0;
};

// Nothing when the package cannot be opened or its global information read.
std::optional<CountedPackage> openCountedPackage();

// The current entry's information with its stored name, always terminated.
struct EntryInfo {
    unz_file_info64 info{};
    char name[kMaxEntryNameBytes + 1] = {};
};

// False when the information cannot be read or the stored name is longer
// than the fetched one; the name (and its stated length) is then empty.
bool readCurrentEntryInfo(unzFile file, EntryInfo& entry);

// The stored bytes of the name, embedded zero bytes included.
inline std::string_view storedEntryName(const EntryInfo& entry) {
    return std::string_view(entry.name, entry.info.size_filename);
}

// The stored name as the zip format decodes it (the entry's UTF-8 flag decides).
std::wstring decodedEntryName(const EntryInfo& entry);

// Stored (0) or deflate (8) data without encryption: the only entries whose
// bytes the archive reader actually decodes.
bool hasReadableData(const unz_file_info64& info);

// Where the current entry lies in the archive file: from its local header to
// the end of its compressed data.
struct EntryRange {
    ZPOS64_T begin = 0;
    ZPOS64_T end = 0;
};

// False when the entry cannot be opened (its local header does not match).
bool readCurrentEntryRange(unzFile file, const EntryInfo& entry, EntryRange& range);
