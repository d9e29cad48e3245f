// Whether extraction may write where it is about to: the skin folder's place
// among the client's folders, told by identity rather than by spelling, and
// the room the package takes on its volume. Plain values in, plain values out.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "installer/FileIdentity.h"

// An existing folder on the way from the skins folder to a skin folder.
struct FolderStep {
    FileIdentity identity;
    bool redirects = false;  // a junction, symbolic link or mount point
};

enum class SkinFolderPlace {
    Inside,           // a folder of its own inside the skins folder
    SkinsFolder,      // the skins folder itself, under another name
    LanguagesFolder,  // the client's Languages folder, under another name
    Outside,          // reached through a link, so possibly anywhere
};

// steps: the existing folders below the skins folder on the skin folder's
// path, in order; complete when the last of them is the skin folder itself
// (it exists), otherwise the rest is yet to be created below them.
// languages: the Languages folder, when it exists. A folder below a link is
// outside whatever its path says; only an existing folder can be another
// name of the skins or Languages folder, and a new folder below existing
// ones is neither.
SkinFolderPlace placeOfSkinFolder(const FileIdentity& skins, const std::optional<FileIdentity>& languages,
                                  const std::vector<FolderStep>& steps, bool complete);

// This much free space is left on a volume after the files: a full volume
// breaks the client and the system alike. Fixed, whatever the volume's size:
// the file system's own records for the new files (their folder entries) are
// counted in bytesOnVolume, and a share of the volume would refuse small
// skins on small volumes and keep gigabytes free on large ones.
inline constexpr std::uint64_t kReserveBytes = 1024 * 1024;

// What files of these sizes take on a volume with clusters of clusterBytes:
// each file rounded up to whole clusters, plus one cluster for its entry in
// the folder (saturating).
std::uint64_t bytesOnVolume(const std::vector<std::uint64_t>& fileSizes, std::uint64_t clusterBytes);

// Whether needed bytes (bytesOnVolume) still leave the reserve free.
bool leavesReserve(std::uint64_t needed, std::uint64_t availableBytes);
