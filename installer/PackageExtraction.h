// Installing an inspected package into the client's skins folder.
#pragma once

#include <string>

#include "InstallProgress.h"

// Sets installerState.targetFolder to the client's skins folder (ending with a
// backslash) and makes it the current directory.
void locateSkinsFolder();

// Creates the folder and its missing parents; whether it exists afterwards.
bool makeDirectoryPath(const std::wstring& path);

// Writes every entry, flattened to its base name, into the skin's folder or
// the Languages folder, reporting each entry to progress. False on the first failure.
bool extractPackage(InstallProgress& progress);
