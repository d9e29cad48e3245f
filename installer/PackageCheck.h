// Opening, counting and inspecting the package named by installerState.packagePath.
#pragma once

#include <cstdint>

#include "PackageArchive.h"

// Entries in the package; 0 when it cannot be opened or its global information read.
std::uint32_t countPackageEntries();

// Whether the package is valid: it opens, every entry reads, has an
// acceptable name and data the archive reader decodes, and it has a manifest
// entry. Fills kind, manifest and manifestFileName of installerState on the way.
bool inspectPackage();
