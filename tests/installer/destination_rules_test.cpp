// Where extraction may write, decided on plain values: the skin folder's
// place by the identities of the folders on its path, and the room a
// package takes on its volume.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "installer/DestinationRules.h"

namespace {

const FileIdentity kSkins{7, 100};
const FileIdentity kLanguages{7, 101};
const FileIdentity kDark{7, 102};
const FileIdentity kBlue{7, 103};
const FileIdentity kOtherVolume{8, 100};  // the skins folder's index, on another volume

TEST(SkinFolderPlace, ByTheFoldersThemselves) {
    const struct {
        const char* what;
        std::vector<FolderStep> steps;
        bool complete;
        std::optional<FileIdentity> languages;
        SkinFolderPlace place;
    } cases[] = {
        {"nothing made yet", {}, false, kLanguages, SkinFolderPlace::Inside},
        {"a new folder below an existing one", {{kDark}}, false, kLanguages, SkinFolderPlace::Inside},
        {"an existing skin folder", {{kDark}, {kBlue}}, true, kLanguages, SkinFolderPlace::Inside},
        {"another name of Languages", {{kLanguages}}, true, kLanguages, SkinFolderPlace::LanguagesFolder},
        {"a folder inside Languages", {{kLanguages}, {kBlue}}, true, kLanguages, SkinFolderPlace::Inside},
        {"a new folder inside Languages", {{kLanguages}}, false, kLanguages, SkinFolderPlace::Inside},
        {"no Languages folder", {{kBlue}}, true, std::nullopt, SkinFolderPlace::Inside},
        {"the skins folder itself", {}, true, kLanguages, SkinFolderPlace::SkinsFolder},
        {"a loop back to the skins folder", {{kDark}, {kSkins}}, true, kLanguages, SkinFolderPlace::SkinsFolder},
        {"a loop on the way to a new folder", {{kSkins}}, false, kLanguages, SkinFolderPlace::SkinsFolder},
        {"the same index on another volume", {{kOtherVolume}}, true, kLanguages, SkinFolderPlace::Inside},
        {"a link on the way", {{kDark, true}, {kBlue}}, true, kLanguages, SkinFolderPlace::Outside},
        {"a link as the skin folder", {{kDark}, {kBlue, true}}, true, kLanguages, SkinFolderPlace::Outside},
        {"a link below which folders are to be made", {{kDark, true}}, false, kLanguages, SkinFolderPlace::Outside},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(placeOfSkinFolder(kSkins, c.languages, c.steps, c.complete), c.place);
    }
}

TEST(InstallSpace, EachFileTakesWholeClustersAndAnEntry) {
    constexpr std::uint64_t kCluster = 4096;
    const struct {
        const char* what;
        std::vector<std::uint64_t> sizes;
        std::uint64_t clusterBytes;
        std::uint64_t bytes;
    } cases[] = {
        {"no files", {}, kCluster, 0},
        {"an empty file", {0}, kCluster, kCluster},
        {"one byte", {1}, kCluster, 2 * kCluster},
        {"one cluster exactly", {kCluster}, kCluster, 2 * kCluster},
        {"one byte more", {kCluster + 1}, kCluster, 3 * kCluster},
        {"1,000 files of 1,025 bytes", std::vector<std::uint64_t>(1000, 1025), kCluster, 1000 * 2 * kCluster},
        {"a cluster size the system did not give", {10}, 0, 11},
        {"sizes that overflow", {UINT64_MAX, 1}, kCluster, UINT64_MAX},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(bytesOnVolume(c.sizes, c.clusterBytes), c.bytes);
    }
}

// A fixed 1 MiB stays free whatever the volume's size: a share of the
// volume refused a small skin on a small volume that had room for it, and
// would keep gigabytes free on a large one.
TEST(InstallSpace, TheReserveStaysFree) {
    constexpr std::uint64_t kKiB = 1024;
    constexpr std::uint64_t kMiB = 1024 * kKiB;
    constexpr std::uint64_t kGiB = 1024 * kMiB;
    // A skin of 100 KB in 4 KiB clusters, its manifest beside it.
    const std::uint64_t smallSkin = bytesOnVolume({100 * 1000, 300}, 4 * kKiB);
    const struct {
        const char* what;
        std::uint64_t needed;
        std::uint64_t available;
        bool fits;
    } cases[] = {
        {"up to the reserve", 1 * kMiB, 2 * kMiB, true},
        {"one byte into the reserve", 1 * kMiB + 1, 2 * kMiB, false},
        {"all but 4 KiB of the free space", 2 * kMiB - 4096, 2 * kMiB, false},
        {"nothing on a volume fuller than its reserve", 0, kMiB - 1, false},
        {"nothing with the reserve exactly free", 0, kMiB, true},
        // 3.5 MiB free of a 400 MiB volume.
        {"a 100 KB skin on a small volume", smallSkin, 3 * kMiB + 512 * kKiB, true},
        // 1,000 GiB volumes: only the reserve beyond the files, not 10 GiB.
        {"up to the reserve of a large volume", 40 * kGiB, 40 * kGiB + kMiB, true},
        {"into the reserve of a large volume", 40 * kGiB, 40 * kGiB + kMiB - 1, false},
        {"more than is free", 50 * kGiB + 1, 50 * kGiB, false},
        {"a need that overflows", UINT64_MAX, UINT64_MAX, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(leavesReserve(c.needed, c.available), c.fits);
    }
}

}  // namespace
