// The installer's one process-wide record and the types it holds.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

enum class PackageKind : int {
    Skin = 0,      // the default, also for a manifest without a type
    Language = 1,  // the manifest's type is "language"
};

// The manifest's descriptive attributes; each absent until read.
struct ManifestInfo {
    std::optional<std::wstring> name;
    std::optional<std::wstring> version;
    std::optional<std::wstring> author;
    std::optional<std::wstring> updatedby;
};

struct InstallerState {
    std::wstring packagePath;  // may be replaced by its short form
    PackageKind kind = PackageKind::Skin;
    ManifestInfo manifest;
    std::optional<std::wstring> manifestFileName;  // base name of the manifest entry
    std::wstring targetFolder;                     // the skins folder, ends with a backslash
    std::uint32_t entryCount = 0;                  // progress range, never 0 once the dialog runs
};

// Package handling and the dialog reach the record directly; the installer has one thread.
extern InstallerState installerState;

// Puts the record into its initial state and lets go of the package file.
void resetInstallerState();
