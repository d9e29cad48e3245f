// Inspecting the package named by installerState.packagePath before anything
// is installed: counting its entries, judging it valid, and the entry survey,
// the one walk over every entry that applies the entry rules. Inspection runs
// the survey reading the manifest on the way; extraction runs it again, on
// the same held file, before it writes anything.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "installer/PackageArchive.h"

// Real manifests are a few hundred bytes; a larger stated size is refused
// rather than read.
inline constexpr std::uint64_t kMaxManifestBytes = 64 * 1024;

// Entries in the package; 0 when it cannot be opened or its global information read.
std::uint32_t countPackageEntries();

// Whether the package is valid: it opens, every entry reads and passes the
// entry rules below, and it has a manifest entry. Fills kind, manifest and
// manifestFileName of installerState on the way.
bool inspectPackage();

// What the entry survey learns besides whether every rule holds.
struct PackageSurvey {
    bool manifestFound = false;
    std::vector<std::uint64_t> fileSizes;  // the stated size of each entry that writes a file
};

// Called with the archive on the manifest entry and that entry's decoded base name.
using ManifestEntryHandler = std::function<bool(unzFile, const EntryInfo&, const std::wstring&)>;

// The entry survey: walks every entry from the current (first) one and
// applies the entry rules: each entry's information reads; its name is
// acceptable; its data is readable; no later entry has the manifest entry's
// base name as the file system compares names (sameFileName), which
// flattening would write over the manifest; the manifest entry states at
// most kMaxManifestBytes; no two entries' ranges in the file overlap.
// onManifest (may be empty) runs at the manifest entry, before the later
// entries are checked. False on the first broken rule or failed handler.
bool surveyPackage(unzFile package, std::uint64_t entryCount, const ManifestEntryHandler& onManifest,
                   PackageSurvey& survey);
