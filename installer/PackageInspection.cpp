#include "installer/PackageInspection.h"

#include <algorithm>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/ExceptionBoundary.h"
#include "installer/FileIdentity.h"
#include "installer/InstallerState.h"
#include "installer/ManifestReader.h"

namespace {

// Reads the manifest entry whole into a buffer of its stated size plus a
// terminator and hands the text from "<manifest" on to readManifest.
bool readManifestEntry(unzFile package, std::uint64_t statedSize) {
    if (statedSize > kMaxManifestBytes) return false;
    const std::unique_ptr<char[]> buffer(new (std::nothrow) char[statedSize + 1]);
    if (!buffer) return false;

    ScopedCurrentEntry entry(package);
    if (!entry) return false;
    for (;;) {
        // The reader yields no more than the stated size, whatever the data holds.
        const int read = unzReadCurrentFile(package, buffer.get(), static_cast<unsigned>(statedSize));
        if (read < 0) return false;
        buffer[read] = '\0';
        const std::string_view bytes(buffer.get(), static_cast<size_t>(read));
        const size_t start = bytes.find("<manifest");
        if (start != std::string_view::npos) readManifest(buffer.get() + start);
        if (read == 0) return true;  // the entry's result is not consulted here
    }
}

bool rangesOverlap(std::vector<EntryRange>& ranges) {
    std::sort(ranges.begin(), ranges.end(), [](const EntryRange& a, const EntryRange& b) { return a.begin < b.begin; });
    // Sorted by start and never empty (each holds its header), the ranges
    // are disjoint exactly when each ends before its successor starts.
    for (size_t i = 1; i < ranges.size(); ++i) {
        if (ranges[i].begin < ranges[i - 1].end) return true;
    }
    return false;
}

}  // namespace

std::uint32_t countPackageEntries() {
    return vontara::resultOrFailure(std::uint32_t{0}, [] {
        const std::optional<CountedPackage> package = openCountedPackage();
        return package ? static_cast<std::uint32_t>(package->entryCount) : std::uint32_t{0};
    });
}

bool inspectPackage() {
    return vontara::resultOrFailure(false, [] {
        const std::optional<CountedPackage> package = openCountedPackage();
        if (!package) return false;
        PackageSurvey survey;
        const auto readManifestOf = [](unzFile file, const EntryInfo& entry, const std::wstring& baseName) {
            if (!readManifestEntry(file, entry.info.uncompressed_size)) return false;
            installerState.manifestFileName = baseName;
            return true;
        };
        return surveyPackage(package->archive.get(), package->entryCount, readManifestOf, survey) &&
               survey.manifestFound;
    });
}

bool surveyPackage(unzFile package, std::uint64_t entryCount, const ManifestEntryHandler& onManifest,
                   PackageSurvey& survey) {
    survey = PackageSurvey{};
    std::wstring manifestBaseName;
    std::vector<EntryRange> ranges;
    for (std::uint64_t index = 0; index < entryCount; ++index) {
        EntryInfo entry;
        if (!readCurrentEntryInfo(package, entry)) return false;
        const std::wstring name = decodedEntryName(entry);
        if (!isAcceptableEntryName(storedEntryName(entry), name) || !hasReadableData(entry.info)) return false;
        const std::wstring_view baseName = entryBaseName(std::wstring_view(name));

        if (survey.manifestFound) {
            if (sameFileName(baseName, manifestBaseName)) return false;
        } else if (isManifestEntryName(storedEntryName(entry))) {
            survey.manifestFound = true;
            if (entry.info.uncompressed_size > kMaxManifestBytes) return false;
            manifestBaseName.assign(baseName);
            if (onManifest && !onManifest(package, entry, manifestBaseName)) return false;
        }

        EntryRange range;
        if (!readCurrentEntryRange(package, entry, range)) return false;
        ranges.push_back(range);
        if (!baseName.empty()) survey.fileSizes.push_back(entry.info.uncompressed_size);

        if (index + 1 < entryCount && unzGoToNextFile(package) != UNZ_OK) return false;
    }
    return !rangesOverlap(ranges);
}
