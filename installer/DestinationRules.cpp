#include "installer/DestinationRules.h"

#include <algorithm>

namespace {

std::uint64_t saturatingAdd(std::uint64_t a, std::uint64_t b) { return b > UINT64_MAX - a ? UINT64_MAX : a + b; }

}  // namespace

SkinFolderPlace placeOfSkinFolder(const FileIdentity& skins, const std::optional<FileIdentity>& languages,
                                  const std::vector<FolderStep>& steps, bool complete) {
    for (const FolderStep& step : steps) {
        if (step.redirects) return SkinFolderPlace::Outside;
        // Below the skins folder and yet the skins folder: a loop back to it.
        if (step.identity == skins) return SkinFolderPlace::SkinsFolder;
    }
    if (!complete) return SkinFolderPlace::Inside;  // the skin folder will be a new one
    if (steps.empty()) return SkinFolderPlace::SkinsFolder;
    if (languages && steps.back().identity == *languages) return SkinFolderPlace::LanguagesFolder;
    return SkinFolderPlace::Inside;
}

std::uint64_t bytesOnVolume(const std::vector<std::uint64_t>& fileSizes, std::uint64_t clusterBytes) {
    const std::uint64_t cluster = std::max<std::uint64_t>(clusterBytes, 1);
    std::uint64_t total = 0;
    for (const std::uint64_t size : fileSizes) {
        const std::uint64_t clusters = size / cluster + (size % cluster != 0 ? 1 : 0) + 1;
        const std::uint64_t bytes = clusters > UINT64_MAX / cluster ? UINT64_MAX : clusters * cluster;
        total = saturatingAdd(total, bytes);
    }
    return total;
}

bool leavesReserve(std::uint64_t needed, std::uint64_t availableBytes) {
    return needed <= availableBytes && availableBytes - needed >= kReserveBytes;
}
