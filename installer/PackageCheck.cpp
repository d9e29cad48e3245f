#include "PackageCheck.h"

#include <memory>
#include <new>
#include <string>
#include <string_view>

#include "InstallerState.h"
#include "ManifestReader.h"

namespace {

// Reads the manifest entry whole into a buffer of its stated size plus a
// terminator and hands the text from "<manifest" on to readManifest.
bool readManifestEntry(unzFile package, uLong statedSize) {
    // The stated size comes from the archive: its largest value would wrap
    // the terminator's byte to an empty buffer.
    if (statedSize == 0xFFFFFFFFul) return false;
    const std::unique_ptr<char[]> buffer(new (std::nothrow) char[statedSize + 1]);
    if (!buffer) return false;

    ScopedCurrentEntry entry(package);
    if (!entry) return false;
    for (;;) {
        const int read = unzReadCurrentFile(package, buffer.get(), static_cast<unsigned>(statedSize));
        if (read < 0) return false;
        buffer[read] = '\0';
        const std::string_view bytes(buffer.get(), static_cast<size_t>(read));
        const size_t start = bytes.find("<manifest");
        if (start != std::string_view::npos) readManifest(buffer.get() + start);
        if (read == 0) return true;  // the entry's result is not consulted here
    }
}

}  // namespace

std::uint32_t countPackageEntries() {
    const ScopedUnzFile package = openPackage();
    if (!package) return 0;
    unz_global_info global;
    if (unzGetGlobalInfo(package.get(), &global) != UNZ_OK) return 0;
    return global.number_entry;
}

bool inspectPackage() {
    const ScopedUnzFile package = openPackage();
    if (!package) return false;
    unz_global_info global;
    if (unzGetGlobalInfo(package.get(), &global) != UNZ_OK) return false;

    bool manifestFound = false;
    for (uLong index = 0; index < global.number_entry; ++index) {
        EntryInfo entry;
        if (!readCurrentEntryInfo(package.get(), entry)) return false;
        if (!isAcceptableEntryName(entry.name) || !hasReadableData(entry.info)) return false;

        if (!manifestFound && isManifestEntryName(entry.name)) {
            manifestFound = true;
            if (!readManifestEntry(package.get(), entry.info.uncompressed_size)) return false;
            installerState.manifestFileName = utf8ToWide(std::string(entryBaseName(entry.name)).c_str());
        }

        if (index + 1 < global.number_entry && unzGoToNextFile(package.get()) != UNZ_OK) return false;
    }
    return manifestFound;
}
