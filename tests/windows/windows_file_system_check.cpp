// The installer on a real Windows volume, in a client folder of the check's
// own with the client's key in a registry sandbox. Expected on Windows:
// - a skin whose folder lies below a junction inside the skins folder (the
//   runner makes the junction with mklink /J; the check moves it into a
//   skins folder beside it and back) is refused, and nothing is written
//   through the junction;
// - where the volume makes 8.3 names, a skin named by the Languages folder's
//   alias (LANGUA~1, in either case) is refused and the folder untouched;
// - the system volume is NTFS, and the free-space check counts each file in
//   that volume's clusters: a package whose bytes fit but whose clusters do
//   not is refused before anything is written, one whose clusters fit starts.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/AsciiText.h"
#include "common/VontaraClient.h"
#include "installer/DestinationRules.h"
#include "installer/InstallerState.h"
#include "installer/PackageArchive.h"
#include "installer/PackageExtraction.h"
#include "installer/SkinsFolderLocation.h"
#include "installer/PackageInspection.h"
#include "tests/support/FileContents.h"
#include "tests/support/RegistrySandbox.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/ZipFixture.h"
#include "tests/windows/KitEnvironment.h"

namespace {

using testing_support::namesIn;

using namespace testing_support;
using namespace windows_checks;

class CountingProgress : public InstallProgress {
public:
    int calls = 0;
    void advance() override { ++calls; }
    void showStatus(const std::wstring&) override { ++calls; }
};

std::string narrow(const std::wstring& ascii) { return std::string(ascii.begin(), ascii.end()); }

std::string skinManifest(const std::string& name) { return manifestXml("name=\"" + name + "\""); }

class FileSystem : public ::testing::Test {
protected:
    RegistrySandbox sandbox;
    ScratchFolder packages{L"packages"};
    std::wstring package = packages / L"skin.sks";
    CountingProgress progress;
    ExtractionFailure failure;
    std::wstring previousDirectory;

    void SetUp() override { previousDirectory = currentDirectory(); }
    void TearDown() override {
        SetCurrentDirectoryW(previousDirectory.c_str());  // extraction made the skins folder current
        resetInstallerState();
    }

    void useClientFolder(const std::wstring& client) {
        writeString(HKEY_CURRENT_USER, vontara::kClientKey, vontara::kInstallPathValue, client);
    }

    // Inspects, locates and extracts, in the dialog's order.
    bool install(const std::vector<ZipEntry>& entries) {
        releasePackage();
        resetInstallerState();
        if (!writeZip(package, entries)) {
            ADD_FAILURE() << "cannot write the package";
            return false;
        }
        progress.calls = 0;
        installerState.packagePath = package;
        installerState.entryCount = countPackageEntries();
        if (!inspectPackage()) {
            ADD_FAILURE() << "inspection refused the package";
            return false;
        }
        locateSkinsFolder();
        const bool installed = extractPackage(progress, &failure);
        releasePackage();
        return installed;
    }
};

// The runner's junction, moved (a rename moves the link, not what it leads
// to) into a skins folder beside it for the check, and back again.
class MovedJunction {
public:
    MovedJunction(const std::wstring& from, const std::wstring& to) : from_(from), to_(to) {
        moved_ = MoveFileW(from.c_str(), to.c_str()) != FALSE;
        if (!moved_) ADD_FAILURE() << "cannot move the runner's junction: " << GetLastError();
    }
    ~MovedJunction() {
        if (moved_ && !MoveFileW(to_.c_str(), from_.c_str())) ADD_FAILURE() << "cannot move the junction back";
    }
    MovedJunction(const MovedJunction&) = delete;
    MovedJunction& operator=(const MovedJunction&) = delete;

    bool moved() const { return moved_; }

private:
    std::wstring from_;
    std::wstring to_;
    bool moved_ = false;
};

TEST_F(FileSystem, AJunctionOnTheWayToASkinFolderIsRefused) {
    SKIP_WHERE_WINE_CANNOT_SHOW(WineLimit::Junctions);
    const std::optional<std::wstring> junction = kitJunction();
    if (!junction) GTEST_SKIP() << "VONTARA_KIT_JUNCTION is not set: run from the kit's run-tests.cmd (mklink /J)";
    const DWORD attributes = GetFileAttributesW(junction->c_str());
    ASSERT_NE(attributes, INVALID_FILE_ATTRIBUTES) << "the runner's junction is missing";
    ASSERT_TRUE(attributes & FILE_ATTRIBUTE_REPARSE_POINT) << "the runner's junction is no reparse point";
    ASSERT_EQ(namesIn(*junction), std::vector<std::wstring>()) << "the junction must lead to an empty folder";
    // On the junction's volume, so that moving it renames the link.
    const ScratchFolder client(L"client", junction->substr(0, junction->rfind(L'\\') + 1));
    const std::wstring skins = client / L"Skins";
    ASSERT_TRUE(CreateDirectoryW(skins.c_str(), nullptr));
    const std::wstring linked = skins + L"\\Linked";
    const MovedJunction inSkins(*junction, linked);
    ASSERT_TRUE(inSkins.moved());
    useClientFolder(client.path());

    for (const std::string skin : {"Linked/Blue", "Linked", "Linked/Dark/Blue", "linked\\Blue"}) {
        SCOPED_TRACE(skin);
        EXPECT_FALSE(install({{"manifest.xml", skinManifest(skin)}, {"a.png", "A"}}));
        EXPECT_EQ(progress.calls, 0) << "refused before the first entry";
        EXPECT_EQ(namesIn(linked), std::vector<std::wstring>()) << "nothing written through the junction";
    }
    SetCurrentDirectoryW(previousDirectory.c_str());  // the skins folder goes with the scratch folder
}

TEST_F(FileSystem, TheLanguagesFoldersShortNameIsRefused) {
    const ScratchFolder client(L"client");
    const std::wstring languages = client / L"Skins\\Languages";
    ASSERT_TRUE(makeDirectoryPath(languages));
    writeFileBytes(languages + L"\\English.xml", "the client's");
    const std::wstring alias = shortNameOf(languages);
    if (alias == L"Languages") GTEST_SKIP() << "this volume makes no 8.3 names (fsutil 8dot3name query)";
    // What Windows names the first such folder; Wine forms its aliases from
    // a hash of the name (LANG~VEK), which the installer must refuse alike.
    if (!runsOnWine()) {
        EXPECT_EQ(alias, L"LANGUA~1");
    }
    useClientFolder(client.path());

    std::string lower = narrow(alias);
    for (char& c : lower) c = vontara::foldAsciiLower(c);
    for (const std::string& skin : {narrow(alias), lower}) {
        SCOPED_TRACE(skin);
        EXPECT_FALSE(install({{"skin.xml", skinManifest(skin)}, {"English.xml", "the package's"}}));
        EXPECT_EQ(progress.calls, 0) << "refused before the first entry";
        EXPECT_EQ(readFileBytes(languages + L"\\English.xml"), "the client's");
        EXPECT_FALSE(fileExists(languages + L"\\skin.xml"));
    }
    SetCurrentDirectoryW(previousDirectory.c_str());  // the skins folder goes with the scratch folder
}

// The volume of this check's scratch folders (the system's temporary folder).
struct Volume {
    std::wstring root;
    std::uint64_t clusterBytes = 0;
};

Volume volumeOf(const std::wstring& folder) {
    Volume volume;
    wchar_t root[MAX_PATH + 1] = {};
    DWORD sectorsPerCluster = 0, bytesPerSector = 0, freeClusters = 0, clusters = 0;
    if (GetVolumePathNameW(folder.c_str(), root, MAX_PATH + 1) &&
        GetDiskFreeSpaceW(root, &sectorsPerCluster, &bytesPerSector, &freeClusters, &clusters)) {
        volume.root = root;
        volume.clusterBytes = std::uint64_t{sectorsPerCluster} * bytesPerSector;
    }
    return volume;
}

TEST_F(FileSystem, TheScratchVolumeIsNtfs) {
    SKIP_WHERE_WINE_CANNOT_SHOW(WineLimit::NtfsClusters);
    const Volume volume = volumeOf(packages.path());
    ASSERT_FALSE(volume.root.empty());
    wchar_t fileSystem[MAX_PATH + 1] = {};
    ASSERT_TRUE(
        GetVolumeInformationW(volume.root.c_str(), nullptr, 0, nullptr, nullptr, nullptr, fileSystem, MAX_PATH + 1));
    EXPECT_STREQ(fileSystem, L"NTFS");
    RecordProperty("cluster_bytes", std::to_string(volume.clusterBytes));
    // NTFS clusters are powers of two from 512 bytes to 2 MiB.
    EXPECT_GE(volume.clusterBytes, 512u);
    EXPECT_LE(volume.clusterBytes, 2u * 1024 * 1024);
    EXPECT_EQ(volume.clusterBytes & (volume.clusterBytes - 1), 0u);
}

// Entries whose stated sizes take `target` bytes in whole clusters (within
// one cluster above): the manifest, big stored entries with their data
// missing, then `small` entries of one byte each.
std::vector<std::uint64_t> sizesTaking(std::uint64_t target, std::uint64_t cluster, std::uint64_t manifest,
                                       std::size_t small) {
    std::vector<std::uint64_t> fixed{manifest};
    fixed.insert(fixed.end(), small, 1);
    std::vector<std::uint64_t> sizes{manifest};
    std::uint64_t budget = target - bytesOnVolume(fixed, cluster);
    const std::uint64_t big = (0xFFFFFFFEull / cluster) * cluster;
    while (budget >= big + cluster) {
        sizes.push_back(big);
        budget -= big + cluster;
    }
    if (budget > cluster) sizes.push_back(budget - cluster);
    sizes.insert(sizes.end(), small, 1);
    return sizes;
}

std::uint64_t freeBytes(const std::wstring& folder) {
    ULARGE_INTEGER available = {};
    return GetDiskFreeSpaceExW(folder.c_str(), &available, nullptr, nullptr) ? available.QuadPart : 0;
}

std::uint64_t distance(std::uint64_t a, std::uint64_t b) { return a > b ? a - b : b - a; }

TEST_F(FileSystem, FreeSpaceIsCountedInTheVolumesClusters) {
    SKIP_WHERE_WINE_CANNOT_SHOW(WineLimit::NtfsClusters);
    const ScratchFolder client(L"client");
    const std::wstring skins = client / L"Skins";
    ASSERT_TRUE(CreateDirectoryW(skins.c_str(), nullptr));
    useClientFolder(client.path());
    const Volume volume = volumeOf(skins);
    ASSERT_GT(volume.clusterBytes, 0u);
    RecordProperty("cluster_bytes", std::to_string(volume.clusterBytes));

    // 4,096 one-byte files take two clusters each (data and folder entry):
    // bytes and clusters then differ by far more than the margin on either
    // side of the free space. An attempt during which other programs changed
    // the free space by half the margin or more tells nothing, and is made again.
    const std::size_t small = 4096;
    const std::uint64_t margin = small * volume.clusterBytes / 2;
    const std::string manifest = skinManifest("Blue");
    for (const bool fits : {false, true}) {
        SCOPED_TRACE(fits ? "clusters fit" : "bytes fit, clusters do not");
        bool conclusive = false;
        for (int attempt = 0; attempt < 5 && !conclusive; ++attempt) {
            const std::uint64_t before = freeBytes(skins);
            ASSERT_GT(before, kReserveBytes + 4 * margin) << "too little room on the volume";
            const std::uint64_t room = before - kReserveBytes;
            const std::vector<std::uint64_t> sizes =
                sizesTaking(fits ? room - margin : room + margin, volume.clusterBytes, manifest.size(), small);
            std::uint64_t bytes = 0;
            for (const std::uint64_t size : sizes) bytes += size;
            ASSERT_LT(bytes, room - margin) << "the bytes alone must fit";

            std::vector<ZipEntry> entries{{"manifest.xml", manifest}};
            for (std::size_t i = 1; i < sizes.size(); ++i) {
                entries.emplace_back((sizes[i] == 1 ? "s" : "big") + std::to_string(i) + ".png",
                                     sizes[i] == 1 ? "x" : "", 0);
            }
            ASSERT_TRUE(writeZip(package, entries));
            for (std::size_t i = 1; i < sizes.size() && sizes[i] != 1; ++i) {
                ASSERT_TRUE(
                    patchZipField(package, i, ZipField::UncompressedSize, static_cast<std::uint32_t>(sizes[i])));
            }
            releasePackage();
            resetInstallerState();
            progress.calls = 0;
            installerState.packagePath = package;
            installerState.entryCount = countPackageEntries();
            ASSERT_TRUE(inspectPackage());
            locateSkinsFolder();
            const std::uint64_t asked = freeBytes(skins);
            EXPECT_FALSE(extractPackage(progress, &failure)) << "the big entries' data is missing";
            const std::uint64_t after = freeBytes(skins);
            releasePackage();
            SetCurrentDirectoryW(previousDirectory.c_str());
            conclusive = distance(before, asked) < margin / 2 && distance(asked, after) < margin / 2;
            if (conclusive) {
                if (fits) {
                    EXPECT_NE(failure.problem, ExtractionProblem::NoRoom);
                    EXPECT_GT(progress.calls, 0) << "extraction started";
                } else {
                    EXPECT_EQ(failure.problem, ExtractionProblem::NoRoom);
                    EXPECT_EQ(progress.calls, 0);
                    EXPECT_EQ(namesIn(skins), std::vector<std::wstring>()) << "not even the skin folder";
                }
            }
            removeTree(skins + L"\\Blue");
        }
        if (!conclusive) {
            GTEST_SKIP() << "other programs changed the free space by " << margin / 2
                         << " bytes or more during each attempt";
        }
    }
}

}  // namespace
