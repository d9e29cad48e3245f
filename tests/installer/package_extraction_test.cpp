// Creating folders and extracting packages into a client folder of the
// test's own, with the client's registry key sandboxed.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "common/AsciiText.h"
#include "tests/support/FileContents.h"
#include "installer/InstallerState.h"
#include "common/ModulePath.h"
#include "installer/PackageExtraction.h"
#include "installer/PackageArchive.h"
#include "installer/PackageInspection.h"
#include "installer/SkinsFolderLocation.h"
#include "tests/support/RegistrySandbox.h"
#include "tests/support/ScratchFolder.h"
#include "common/VontaraClient.h"
#include "tests/support/ZipFixture.h"

namespace {

using namespace testing_support;

class RecordingProgress : public InstallProgress {
public:
    std::vector<std::wstring> calls;  // "advance", or "status:" and the text
    // Called with each status text: what another process does meanwhile.
    std::function<void(const std::wstring&)> onStatus;

    void advance() override { calls.push_back(L"advance"); }
    void showStatus(const std::wstring& text) override {
        calls.push_back(L"status:" + text);
        if (onStatus) onStatus(text);
    }
};

std::wstring programFolder() {
    std::wstring path;
    EXPECT_EQ(vontara::getModulePath(nullptr, path), static_cast<DWORD>(ERROR_SUCCESS));
    return path.substr(0, path.rfind(L'\\'));
}

std::vector<std::wstring> sortedNamesIn(const std::wstring& folder) {
    std::vector<std::wstring> names = namesIn(folder);
    std::sort(names.begin(), names.end());
    return names;
}

std::string skinManifest(const std::string& name) { return manifestXml("name=\"" + name + "\""); }

// Compressible enough that deflate keeps it in blocks of its own.
const std::string kImage = std::string(3000, 'i') + "image";

class PackageExtraction : public ::testing::Test {
protected:
    RegistrySandbox sandbox;
    ScratchFolder client{L"client"};  // the client's installation folder
    ScratchFolder packages{L"packages"};
    std::wstring skins = client / L"Skins";
    std::wstring package = packages / L"skin.sks";
    RecordingProgress progress;
    DWORD writeError = ~DWORD{0};  // what the last installFrom reported
    CopyChunk chunk;               // what installFrom copies through; none: extraction's own
    std::wstring previousDirectory;

    void SetUp() override {
        previousDirectory = currentDirectory();
        resetInstallerState();
        writeString(HKEY_CURRENT_USER, vontara::kClientKey, vontara::kInstallPathValue, client.path());
    }

    void TearDown() override {
        setBeforeDiscard(nullptr);
        // The scratch folders cannot go while one of them is the current directory.
        SetCurrentDirectoryW(previousDirectory.c_str());
        resetInstallerState();
    }

    void writePackage(const std::vector<ZipEntry>& entries) {
        releasePackage();  // the last installation still holds it
        ASSERT_TRUE(writeZip(package, entries));
    }

    // Counts, inspects, locates and extracts, in the dialog's order.
    bool installFrom(const std::wstring& path) {
        resetInstallerState();
        progress.calls.clear();
        installerState.packagePath = path;
        installerState.entryCount = countPackageEntries();
        if (!inspectPackage()) {
            ADD_FAILURE() << "inspection refused the package";
            return false;
        }
        locateSkinsFolder();
        ExtractionFailure failure;
        const bool extracted = extractPackage(progress, &failure, chunk);
        writeError = failure.writeError;
        return extracted;
    }

    bool install(const std::vector<ZipEntry>& entries) {
        writePackage(entries);
        return installFrom(package);
    }

    // Extraction alone, for packages that inspection would refuse.
    bool extractUninspected(const std::string& skinName = "Blue") {
        resetInstallerState();
        progress.calls.clear();
        installerState.packagePath = package;
        installerState.manifest.name = std::wstring(skinName.begin(), skinName.end());
        locateSkinsFolder();
        return extractPackage(progress);
    }
};

TEST_F(PackageExtraction, FlattensEntriesAndTheLaterDuplicateWins) {
    ASSERT_TRUE(install({{"manifest.xml", skinManifest("Blue")},
                         {"images/a.png", "A"},
                         {"b.png", "B"},
                         {"x/dup.png", "first"},
                         {"y\\dup.png", "second"}}));
    EXPECT_EQ(installerState.targetFolder, skins + L"\\");
    const std::wstring blue = skins + L"\\Blue";
    EXPECT_EQ(readFileBytes(blue + L"\\a.png"), "A");
    EXPECT_EQ(readFileBytes(blue + L"\\b.png"), "B");
    EXPECT_EQ(readFileBytes(blue + L"\\dup.png"), "second");
    EXPECT_EQ(readFileBytes(blue + L"\\manifest.xml"), skinManifest("Blue"));
    EXPECT_EQ(namesIn(blue).size(), 4u) << "no folders of the package";
    EXPECT_EQ(GetFileAttributesW((blue + L"\\a.png").c_str()) & FILE_ATTRIBUTE_ARCHIVE, DWORD{FILE_ATTRIBUTE_ARCHIVE});
}

// Through a caller's chunk, of any size, the files are the same.
TEST_F(PackageExtraction, CopiesThroughTheCallersChunk) {
    static char buffer[64 * 1024];
    const std::string odd = kImage + std::string(70000, 'o');
    for (const std::size_t size : {std::size_t{1}, std::size_t{7}, sizeof buffer}) {
        SCOPED_TRACE(size);
        chunk = {buffer, size};
        ASSERT_TRUE(install({{"manifest.xml", skinManifest("Blue")}, {"a.png", kImage}, {"b.png", odd, 0}}));
        EXPECT_EQ(readFileBytes(skins + L"\\Blue\\a.png"), kImage);
        EXPECT_EQ(readFileBytes(skins + L"\\Blue\\b.png"), odd);
    }
}

TEST_F(PackageExtraction, ReportsEveryEntryInOrder) {
    ASSERT_TRUE(install({{"manifest.xml", skinManifest("Blue")}, {"images/", ""}, {"images/a.png", "A"}}));
    const std::vector<std::wstring> expected = {
        L"advance", L"status:Installing (manifest.xml)...", L"advance", L"status:Installing ()...",
        L"advance", L"status:Installing (a.png)...",
    };
    EXPECT_EQ(progress.calls, expected);
    EXPECT_EQ(installerState.entryCount, 3u);
}

TEST_F(PackageExtraction, StatusIsCutToThePathLimit) {
    const std::string longName(250, 'n');
    EXPECT_FALSE(install({{"manifest.xml", skinManifest("Blue")}, {"x/" + longName, "x"}}))
        << "the file path is over the limit as well";
    ASSERT_EQ(progress.calls.size(), 4u);
    const std::wstring status = progress.calls.back().substr(7);
    EXPECT_EQ(status.size(), 259u);
    EXPECT_EQ(status, (L"Installing (" + std::wstring(longName.begin(), longName.end())).substr(0, 259));
}

TEST_F(PackageExtraction, ReinstallReplacesFilesAndKeepsOthers) {
    ASSERT_TRUE(install({{"manifest.xml", skinManifest("Blue")}, {"a.png", "old"}}));
    writeFileBytes(skins + L"\\Blue\\mine.txt", "mine");
    ASSERT_TRUE(install({{"manifest.xml", skinManifest("Blue")}, {"a.png", "new"}}));
    EXPECT_EQ(readFileBytes(skins + L"\\Blue\\a.png"), "new");
    EXPECT_EQ(readFileBytes(skins + L"\\Blue\\mine.txt"), "mine");
}

TEST_F(PackageExtraction, NestedSkinNamesCreateTheirFolders) {
    ASSERT_TRUE(install({{"manifest.xml", skinManifest("Dark/Blue")}, {"a.png", "A"}}));
    ASSERT_TRUE(install({{"manifest.xml", skinManifest("Dark\\Red")}, {"a.png", "R"}}));
    EXPECT_EQ(readFileBytes(skins + L"\\Dark\\Blue\\a.png"), "A");
    EXPECT_EQ(readFileBytes(skins + L"\\Dark\\Red\\a.png"), "R");
}

// Names that resolve to the skins folder itself, its Languages folder or
// beyond it: the client's own folders are never written into.
TEST_F(PackageExtraction, SkinNamesOutsideTheirOwnFolderWriteNothing) {
    ASSERT_TRUE(CreateDirectoryW(skins.c_str(), nullptr));
    for (const char* name : {"", ".", "./", "Languages", "languages", "LANGUAGES/", "Dark/..", "..."}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(install({{"manifest.xml", skinManifest(name)}, {"images/a.png", "A"}}));
        EXPECT_TRUE(progress.calls.empty());
        EXPECT_TRUE(namesIn(skins).empty());
        EXPECT_TRUE(namesIn(client.path()) == std::vector<std::wstring>{L"Skins"});
    }
}

std::string narrow(const std::wstring& ascii) { return std::string(ascii.begin(), ascii.end()); }

std::string lowercase(std::string text) {
    for (char& c : text) c = vontara::foldAsciiLower(c);
    return text;
}

// The rule holds for the folders themselves, not for how their names are
// spelled: an 8.3 alias of Languages is the Languages folder.
TEST_F(PackageExtraction, SkinNamesAreJudgedByTheFolderTheyReach) {
    const std::wstring languages = skins + L"\\Languages";
    const std::wstring older = skins + L"\\Older Blue Steel";
    ASSERT_TRUE(CreateDirectoryW(skins.c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryW(languages.c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryW(older.c_str(), nullptr));
    writeFileBytes(languages + L"\\English.xml", "the client's");
    const std::string languagesAlias = narrow(shortNameOf(languages));
    const std::string olderAlias = narrow(shortNameOf(older));
    if (languagesAlias == "Languages" || olderAlias == "Older Blue Steel") GTEST_SKIP() << "no short names here";

    const struct {
        const char* what;
        std::string name;
        bool installs;
        std::wstring folder;  // where the files go when it installs
    } cases[] = {
        {"alias of Languages", languagesAlias, false, L""},
        {"alias of Languages in small letters", lowercase(languagesAlias), false, L""},
        {"alias of another skin's folder", olderAlias, true, older},
        {"a folder inside Languages through its alias", languagesAlias + "/Blue", true, languages + L"\\Blue"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(install({{"skin.xml", skinManifest(c.name)}, {"English.xml", "the package's"}}), c.installs);
        EXPECT_EQ(readFileBytes(languages + L"\\English.xml"), "the client's");
        EXPECT_FALSE(fileExists(languages + L"\\skin.xml"));
        if (c.installs) {
            EXPECT_EQ(readFileBytes(c.folder + L"\\English.xml"), "the package's");
        } else {
            EXPECT_TRUE(progress.calls.empty()) << "refused before the first entry";
        }
    }
}

TEST_F(PackageExtraction, UnsafeSkinNamesWriteNothing) {
    for (const char* name : {"\\x", "/x", "a:b", "C:x", "a/../b", "..", "CON", "Dark/nul.txt", "com1\\x"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(install({{"manifest.xml", skinManifest(name)}, {"a.png", "A"}}));
        EXPECT_TRUE(progress.calls.empty());
        EXPECT_FALSE(folderExists(skins));
        EXPECT_TRUE(namesIn(client.path()).empty());
    }
}

TEST_F(PackageExtraction, SkinWithoutNameWritesNothing) {
    EXPECT_FALSE(install({{"manifest.xml", manifestXml(R"(version="1")")}, {"a.png", "A"}}));
    EXPECT_TRUE(progress.calls.empty());
    EXPECT_FALSE(folderExists(skins));
}

TEST_F(PackageExtraction, LanguagePackageGoesIntoTheLanguagesFolder) {
    ASSERT_TRUE(CreateDirectoryW(skins.c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryW((skins + L"\\Languages").c_str(), nullptr));
    ASSERT_TRUE(install({{"lang.xml", manifestXml(R"(type="language" name="Deutsch")")}, {"texts/de.ini", "D"}}));
    EXPECT_EQ(readFileBytes(skins + L"\\Languages\\de.ini"), "D");
    EXPECT_TRUE(fileExists(skins + L"\\Languages\\lang.xml"));
    EXPECT_EQ(namesIn(skins), std::vector<std::wstring>{L"Languages"});
}

TEST_F(PackageExtraction, MissingLanguagesFolderFailsAtTheFirstFile) {
    ASSERT_TRUE(CreateDirectoryW(skins.c_str(), nullptr));
    EXPECT_FALSE(install({{"texts/", ""}, {"lang.xml", manifestXml(R"(type="language" name="Deutsch")")}}));
    EXPECT_EQ(progress.calls.size(), 4u) << "the folder entry passes, the first file fails";
    EXPECT_TRUE(namesIn(skins).empty());
}

// A value cut to what fits would name another folder.
TEST_F(PackageExtraction, PathValueTooLongToReadInstallsNothing) {
    writePackage({{"manifest.xml", skinManifest("Blue")}, {"a.png", "A"}});
    for (const std::size_t length : {std::size_t{260}, std::size_t{300}}) {
        SCOPED_TRACE(length);
        const std::wstring value = client.path() + L"\\" + std::wstring(length - client.path().size() - 1, L'p');
        writeString(HKEY_CURRENT_USER, vontara::kClientKey, vontara::kInstallPathValue, value);
        resetInstallerState();
        installerState.packagePath = package;
        ASSERT_TRUE(inspectPackage());
        locateSkinsFolder();
        EXPECT_EQ(installerState.targetFolder, L"");
        EXPECT_FALSE(extractPackage(progress));
        EXPECT_TRUE(progress.calls.empty());
        EXPECT_TRUE(namesIn(client.path()).empty());
        EXPECT_TRUE(namesIn(programFolder() + L"\\Skins\\Blue").empty());
    }
}

TEST_F(PackageExtraction, PathValueWithTrailingBackslash) {
    writeString(HKEY_CURRENT_USER, vontara::kClientKey, vontara::kInstallPathValue, client.path() + L"\\");
    ASSERT_TRUE(install({{"manifest.xml", skinManifest("Blue")}, {"a.png", "A"}}));
    EXPECT_EQ(installerState.targetFolder, client.path() + L"\\\\Skins\\");
    EXPECT_EQ(readFileBytes(skins + L"\\Blue\\a.png"), "A");
}

// Started from another folder, every entry lands inside the skins folder and
// nothing beside it or in the folder the installation started from.
TEST_F(PackageExtraction, EveryEntryLandsInsideTheSkinsFolder) {
    writePackage({{"manifest.xml", skinManifest("Blue")}, {"images/a.png", "A"}, {"b.png", "B"}});
    ASSERT_TRUE(CreateDirectoryW(skins.c_str(), nullptr));
    ASSERT_TRUE(SetCurrentDirectoryW(packages.path().c_str()));
    ASSERT_TRUE(installFrom(package));

    EXPECT_EQ(sortedNamesIn(client.path()), std::vector<std::wstring>{L"Skins"});
    EXPECT_EQ(sortedNamesIn(skins), std::vector<std::wstring>{L"Blue"});
    EXPECT_EQ(sortedNamesIn(skins + L"\\Blue"), (std::vector<std::wstring>{L"a.png", L"b.png", L"manifest.xml"}));
    EXPECT_EQ(sortedNamesIn(packages.path()), std::vector<std::wstring>{L"skin.sks"});
}

// Locating the skins folder makes it the current directory between inspection and extraction.
TEST_F(PackageExtraction, RelativePackagePath) {
    writePackage({{"manifest.xml", skinManifest("Blue")}, {"a.png", "A"}});
    ASSERT_TRUE(CreateDirectoryW(skins.c_str(), nullptr));
    ASSERT_TRUE(SetCurrentDirectoryW(packages.path().c_str()));
    EXPECT_TRUE(installFrom(L"skin.sks"));
    EXPECT_EQ(readFileBytes(skins + L"\\Blue\\a.png"), "A");
}

TEST_F(PackageExtraction, CorruptStreamFails) {
    writePackage({{"manifest.xml", skinManifest("Blue")}, {"a.png", kImage}, {"b.png", "B"}});
    ASSERT_TRUE(patchZipData(package, 1, "\xFF"));  // block type 3 does not exist
    EXPECT_FALSE(installFrom(package));
    EXPECT_FALSE(fileExists(skins + L"\\Blue\\b.png"));
}

// Why extraction failed, when it was a folder or file in the skins folder
// that could not be made: the dialog tells the user which.
TEST_F(PackageExtraction, FailuresToCreateOrWriteTellTheReason) {
    const std::vector<ZipEntry> blue{{"manifest.xml", skinManifest("Blue")}, {"a.png", kImage}, {"b.png", "B"}};
    const struct {
        const char* what;
        std::vector<ZipEntry> entries;
        void (*obstacle)(const std::wstring& skins, const std::wstring& package);
        bool installed;
        DWORD writeError;
    } cases[] = {
        {"installed", blue, [](const std::wstring&, const std::wstring&) {}, true, ERROR_SUCCESS},
        // CreateFileW cannot open a folder for writing: ERROR_ACCESS_DENIED,
        // as a folder this user may not write gives it.
        {"a folder where an entry's file goes", blue,
         [](const std::wstring& skins, const std::wstring&) {
             ASSERT_TRUE(CreateDirectoryW((skins + L"\\Blue").c_str(), nullptr));
             ASSERT_TRUE(CreateDirectoryW((skins + L"\\Blue\\b.png").c_str(), nullptr));
         },
         false, ERROR_ACCESS_DENIED},
        {"a file where the skin folder's parent goes",
         {{"manifest.xml", skinManifest("Blue/Deep")}, {"a.png", "A"}},
         [](const std::wstring& skins, const std::wstring&) { writeFileBytes(skins + L"\\Blue", "a file"); },
         false,
         ERROR_PATH_NOT_FOUND},
        {"no Languages folder",
         {{"lang.xml", manifestXml(R"(type="language" name="Deutsch")")}},
         [](const std::wstring&, const std::wstring&) {},
         false,
         ERROR_PATH_NOT_FOUND},
        {"a corrupt stream: the package's fault, not the folder's", blue,
         [](const std::wstring&, const std::wstring& package) { ASSERT_TRUE(patchZipData(package, 1, "\xFF")); }, false,
         ERROR_SUCCESS},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SetCurrentDirectoryW(previousDirectory.c_str());  // the skins folder goes and comes again
        removeTree(skins);
        ASSERT_TRUE(CreateDirectoryW(skins.c_str(), nullptr));
        writePackage(c.entries);
        c.obstacle(skins, package);
        EXPECT_EQ(installFrom(package), c.installed);
        EXPECT_EQ(writeError, c.writeError);
    }
}

TEST_F(PackageExtraction, ChecksumMismatchFails) {
    writePackage({{"manifest.xml", skinManifest("Blue")}, {"a.png", kImage}, {"b.png", "B"}});
    ASSERT_TRUE(patchZipField(package, 1, ZipField::Crc, 0x12345678));
    EXPECT_FALSE(installFrom(package));
    EXPECT_FALSE(fileExists(skins + L"\\Blue\\b.png"));
}

// Another process moves a folder on the way away during extraction and
// puts another in its place, as a junction or symbolic link planted there
// would lead an open by path elsewhere on Windows. Wine shows no links and
// lets the held skin folder move (Windows refuses that: it is held without
// FILE_SHARE_DELETE), so a plain folder put in its place between two
// entries stands for them. Whatever the folder there holds stays as it was.
TEST_F(PackageExtraction, FilesReachedThroughASwappedFolderFail) {
    const struct {
        const char* what;
        bool language;       // a language package, into the client's Languages folder
        std::wstring moved;  // below the client's folder
        std::string theirs;  // b.png in the folder put in its place, when not empty
    } cases[] = {
        {"the skin folder, for an empty one", false, L"Skins\\Blue", ""},
        {"the skin folder, for one with a file of that name", false, L"Skins\\Blue", "theirs"},
        {"the skins folder, for an empty one", false, L"Skins", ""},
        {"the skins folder, for one with a file of that name", false, L"Skins", "theirs"},
        {"the Languages folder, for one with a file of that name", true, L"Skins\\Languages", "theirs"},
    };
    const std::wstring away = client / L"away";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SetCurrentDirectoryW(previousDirectory.c_str());  // the skins folder goes and comes again
        removeTree(skins);
        removeTree(away);
        const std::wstring swappedIn = skins + (c.language ? L"\\Languages" : L"\\Blue");
        if (c.language) {
            ASSERT_TRUE(makeDirectoryPath(swappedIn));
        }
        const std::string manifest = c.language ? manifestXml(R"(type="language")") : skinManifest("Blue");
        writePackage({{"manifest.xml", manifest}, {"a.png", "A"}, {"b.png", "B"}, {"c.png", "C"}});
        progress.onStatus = [&](const std::wstring& text) {
            if (text != L"Installing (b.png)...") return;
            ASSERT_TRUE(MoveFileW((client / c.moved).c_str(), away.c_str()));
            ASSERT_TRUE(makeDirectoryPath(swappedIn));
            if (!c.theirs.empty()) writeFileBytes(swappedIn + L"\\b.png", c.theirs);
        };
        EXPECT_FALSE(installFrom(package));
        progress.onStatus = nullptr;
        EXPECT_EQ(progress.calls.size(), 6u) << "fails at b.png";
        if (c.theirs.empty()) {
            EXPECT_TRUE(namesIn(swappedIn).empty());
        } else {
            EXPECT_EQ(namesIn(swappedIn), std::vector<std::wstring>{L"b.png"});
            EXPECT_EQ(readFileBytes(swappedIn + L"\\b.png"), c.theirs) << "neither written nor emptied";
        }
    }
}

// Moves the folder of the file at path away (to swapTarget) and puts
// another in its place, with another's file at path.
std::wstring swapTarget;
void swapFolderOf(const std::wstring& path) {
    const std::wstring folder = path.substr(0, path.rfind(L'\\'));
    ASSERT_TRUE(MoveFileW(folder.c_str(), swapTarget.c_str()));
    ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
    writeFileBytes(path, "theirs");
}

// A file whose data failed is deleted through its handle: its path may name
// another file by then, here after a swap of its folder as above. (Windows
// then deletes the file in the moved folder; Wine, which keeps the path the
// file was opened by, deletes neither.)
TEST_F(PackageExtraction, FailedDataDeletesItsOwnFileOnly) {
    const struct {
        const char* what;
        ZipField field;
        std::uint32_t value;
    } cases[] = {
        {"checksum mismatch", ZipField::Crc, 0x12345678},
        {"data ending before its stated size", ZipField::UncompressedSize,
         static_cast<std::uint32_t>(kImage.size() + 1)},
    };
    swapTarget = client / L"away";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SetCurrentDirectoryW(previousDirectory.c_str());
        removeTree(skins);
        removeTree(swapTarget);
        writePackage({{"manifest.xml", skinManifest("Blue")}, {"a.png", kImage}, {"b.png", "B"}});
        ASSERT_TRUE(patchZipField(package, 1, c.field, c.value));
        setBeforeDiscard(swapFolderOf);
        EXPECT_FALSE(installFrom(package));
        setBeforeDiscard(nullptr);
        EXPECT_EQ(readFileBytes(skins + L"\\Blue\\a.png"), "theirs");
    }
}

// Data that ends before its stated size never passes for the file: the
// checksum would not even be looked at.
TEST_F(PackageExtraction, EntriesEndingBeforeTheirStatedSizeFail) {
    for (int method : {0, 8}) {
        SCOPED_TRACE(method);
        writePackage({{"manifest.xml", skinManifest("Blue")}, {"a.png", kImage, method}, {"b.png", "B"}});
        const auto stated = static_cast<std::uint32_t>(kImage.size() + 1);
        ASSERT_TRUE(patchZipField(package, 1, ZipField::UncompressedSize, stated));
        EXPECT_FALSE(installFrom(package));
        EXPECT_FALSE(fileExists(skins + L"\\Blue\\a.png")) << "no partial file stays";
        EXPECT_FALSE(fileExists(skins + L"\\Blue\\b.png"));
    }
}

TEST_F(PackageExtraction, EntryNamesAreDecodedByTheirEncoding) {
    const struct {
        const char* what;
        std::string stored;
        bool utf8Flag;
    } cases[] = {
        {"code page 437", "img/caf\x82.png", false},
        {"UTF-8 flag", "img/caf\xC3\xA9.png", true},
        {"UTF-8 without the flag", "img/caf\xC3\xA9.png", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        writePackage({{"manifest.xml", skinManifest("Blue")}, {c.stored, "C"}});
        if (c.utf8Flag) {
            ASSERT_TRUE(patchZipField(package, 1, ZipField::Flags, 0x800));
        }
        ASSERT_TRUE(installFrom(package));
        EXPECT_EQ(readFileBytes(skins + L"\\Blue\\caf\u00E9.png"), "C");
        EXPECT_EQ(progress.calls.back(), L"status:Installing (caf\u00E9.png)...");
        EXPECT_EQ(namesIn(skins + L"\\Blue").size(), 2u);
        DeleteFileW((skins + L"\\Blue\\caf\u00E9.png").c_str());
    }
}

// The stated sizes are added up before the skin folder is made.
TEST_F(PackageExtraction, PackageLargerThanTheFreeSpaceWritesNothing) {
    ASSERT_TRUE(CreateDirectoryW(skins.c_str(), nullptr));
    ULARGE_INTEGER available = {};
    ASSERT_TRUE(GetDiskFreeSpaceExW(skins.c_str(), &available, nullptr, nullptr));
    // Entries of 4 GiB each, stated only, one more than the volume has room for.
    const std::size_t bigEntries = static_cast<std::size_t>(available.QuadPart / 0xFFFFFFFFull) + 1;
    std::vector<ZipEntry> entries{{"manifest.xml", skinManifest("Blue")}};
    for (std::size_t i = 0; i < bigEntries; ++i) entries.emplace_back("big" + std::to_string(i) + ".png", "", 0);
    writePackage(entries);
    for (std::size_t i = 1; i <= bigEntries; ++i) {
        ASSERT_TRUE(patchZipField(package, i, ZipField::UncompressedSize, 0xFFFFFFFFu));
    }
    EXPECT_FALSE(installFrom(package));
    EXPECT_TRUE(progress.calls.empty());
    EXPECT_TRUE(namesIn(skins).empty()) << "not even the skin folder";

    // One such entry fits: extraction starts, and fails on the missing data.
    writePackage({{"manifest.xml", skinManifest("Blue")}, {"big.png", "", 0}});
    ASSERT_TRUE(patchZipField(package, 1, ZipField::UncompressedSize, 0xFFFFFFFFu));
    EXPECT_FALSE(installFrom(package));
    EXPECT_EQ(progress.calls.size(), 4u);
    EXPECT_EQ(namesIn(skins + L"\\Blue"), std::vector<std::wstring>{L"manifest.xml"});
}

// Packages that inspection refuses, extracted without it: what was not
// inspected is not written either.
TEST_F(PackageExtraction, RefusedPackagesWriteNothingEvenUninspected) {
    const std::string blue = skinManifest("Blue");
    const struct {
        const char* what;
        std::vector<ZipEntry> entries;
    } cases[] = {
        {"no manifest", {{"a.png", "A"}}},
        {"parent step", {{"manifest.xml", blue}, {"a.png", "A"}, {"../x.png", "X"}}},
        {"device name", {{"manifest.xml", blue}, {"a.png", "A"}, {"images/nul.png", "X"}}},
        {"manifest written over", {{"manifest.xml", blue}, {"a.png", "A"}, {"x/Manifest.xml", "X"}}},
        {"manifest over 64 KiB", {{"manifest.xml", blue + std::string(64 * 1024, ' ')}, {"a.png", "A"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        writePackage(c.entries);
        EXPECT_FALSE(extractUninspected());
        EXPECT_TRUE(progress.calls.empty());
        EXPECT_FALSE(folderExists(skins));
    }

    writePackage({{"manifest.xml", blue}, {"a.png", "same"}, {"b.png", "same"}});
    const std::vector<ZipEntryLayout> layout = zipLayout(readFileBytes(package));
    ASSERT_EQ(layout.size(), 3u);
    const auto sharedHeader = static_cast<std::uint32_t>(layout[1].localHeader);
    ASSERT_TRUE(patchZipField(package, 2, ZipField::LocalHeaderOffset, sharedHeader));
    EXPECT_FALSE(extractUninspected()) << "overlapping entries";
    EXPECT_FALSE(folderExists(skins));
}

// The file system knows the manifest's file by more names than inspection
// can compare: a later entry named by its 8.3 alias fails before it replaces
// the manifest that the dialog showed.
TEST_F(PackageExtraction, LaterEntriesNeverReopenTheManifestsFile) {
    const std::string alias = narrow(shortNameOfNewFile(L"skinmanifest.xml"));
    if (alias == "skinmanifest.xml") GTEST_SKIP() << "no short names here";
    const std::string shown = manifestXml(R"(name="Blue" author="Good")");
    const std::string hidden =
        manifestXml(R"(type="language" name="Hidden" author="Evil")") + std::string(1 << 20, ' ');

    for (const std::string& name : {"x/" + alias, lowercase(alias)}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(install({{"skinmanifest.xml", shown}, {"a.png", "A"}, {name, hidden}, {"b.png", "B"}}));
        EXPECT_EQ(readFileBytes(skins + L"\\Blue\\skinmanifest.xml"), shown);
        EXPECT_EQ(progress.calls.size(), 6u) << "fails at that entry";
        EXPECT_EQ(sortedNamesIn(skins + L"\\Blue"), (std::vector<std::wstring>{L"a.png", L"skinmanifest.xml"}));
    }
}

// Should they ever get past inspection, their bytes do not pass for data.
TEST_F(PackageExtraction, UndecodableEntriesFailEvenUninspected) {
    // A real bzip2 stream of "hello, skin\n", stored and then labelled bzip2.
    const std::string bzip2 =
        "\x42\x5a\x68\x39\x31\x41\x59\x26\x53\x59\x3f\x09\xb3\x9f\x00\x00\x02\x51\x80\x00\x10\x40\x04\x02"
        "\x6d\x88\x00\x20\x00\x31\x00\xd3\x4d\x05\x30\x1a\x7a\x8a\x36\xe5\x08\x18\xe1\x77\x24\x53\x85\x09"
        "\x03\xf0\x9b\x39\xf0";
    writePackage({{"a.txt", bzip2, 0}});
    ASSERT_TRUE(patchZipField(package, 0, ZipField::Method, 12));
    ASSERT_TRUE(patchZipField(package, 0, ZipField::Crc, 0x0d0621e1));
    ASSERT_TRUE(patchZipField(package, 0, ZipField::UncompressedSize, 12));
    EXPECT_FALSE(extractUninspected()) << "bzip2";
    EXPECT_FALSE(fileExists(skins + L"\\Blue\\a.txt")) << "refused before its file is made";

    for (int method : {0, 8}) {
        SCOPED_TRACE(method);
        writePackage({{"a.txt", kImage, method, "secret"}});
        EXPECT_FALSE(extractUninspected()) << "encrypted";
    }

    writePackage({{std::string(300, 'n'), "x"}});
    EXPECT_FALSE(extractUninspected()) << "name over 259 bytes";
    EXPECT_FALSE(fileExists(skins + L"\\Blue\\" + std::wstring(259, L'n')));
}

TEST_F(PackageExtraction, OverlongSkinFolderCreatesNothing) {
    const std::size_t room = 259 - (skins.size() + 1);  // what a name may add to the skins folder
    EXPECT_FALSE(install({{"manifest.xml", skinManifest(std::string(room + 1, 's'))}}));
    EXPECT_FALSE(folderExists(skins));
}

TEST_F(PackageExtraction, OverlongFilePathIsNotCut) {
    const std::wstring blue = skins + L"\\Blue\\";
    const std::size_t room = 259 - blue.size();  // what a base name may add
    const std::string fits(room, 'f');
    ASSERT_TRUE(install({{"manifest.xml", skinManifest("Blue")}, {fits, "F"}}));
    EXPECT_EQ(readFileBytes(blue + std::wstring(fits.begin(), fits.end())), "F");

    const std::string over(room + 1, 'o');
    EXPECT_FALSE(install({{"manifest.xml", skinManifest("Blue")}, {over, "O"}, {"after.png", "A"}}));
    for (const std::wstring& name : namesIn(skins + L"\\Blue")) EXPECT_EQ(name.find(L'o'), std::wstring::npos);
    EXPECT_FALSE(fileExists(blue + L"after.png"));
}

TEST_F(PackageExtraction, OverlongLanguageFilePathIsNotCut) {
    ASSERT_TRUE(CreateDirectoryW(skins.c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryW((skins + L"\\Languages").c_str(), nullptr));
    const std::size_t room = 259 - (skins + L"\\Languages\\").size();
    EXPECT_FALSE(install({{"lang.xml", manifestXml(R"(type="language")")}, {std::string(room + 1, 'o'), "O"}}));
    EXPECT_EQ(namesIn(skins + L"\\Languages"), std::vector<std::wstring>{L"lang.xml"});
}

class MakeDirectoryPath : public ::testing::Test {
protected:
    ScratchFolder base{L"folders"};
};

TEST_F(MakeDirectoryPath, CreatesMissingParents) {
    EXPECT_TRUE(makeDirectoryPath(base / L"a\\b/c"));
    EXPECT_TRUE(folderExists(base / L"a\\b\\c"));
}

TEST_F(MakeDirectoryPath, TrailingSlashIsDropped) {
    EXPECT_TRUE(makeDirectoryPath(base / L"new/"));
    EXPECT_TRUE(folderExists(base / L"new"));
    EXPECT_TRUE(makeDirectoryPath(base / L"deep\\er\\"));
    EXPECT_TRUE(folderExists(base / L"deep\\er"));
}

TEST_F(MakeDirectoryPath, ExistingFolderIsSuccess) {
    EXPECT_TRUE(makeDirectoryPath(base.path()));
    EXPECT_TRUE(makeDirectoryPath(base.path() + L"\\"));
}

TEST_F(MakeDirectoryPath, ParentThatCannotBeCreated) {
    writeFileBytes(base / L"file", "a file, not a folder");
    EXPECT_FALSE(makeDirectoryPath(base / L"file\\sub\\leaf"));
    EXPECT_FALSE(folderExists(base / L"file\\sub"));
    EXPECT_FALSE(makeDirectoryPath(L""));
}

}  // namespace
