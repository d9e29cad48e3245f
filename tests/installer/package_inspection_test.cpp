// Counting and inspecting packages: entry names, the manifest entry, entry
// storage and broken archives.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "installer/InstallerState.h"
#include "installer/PackageArchive.h"
#include "installer/PackageInspection.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/ZipFixture.h"

namespace {

using namespace testing_support;
using namespace std::string_literals;

const std::string kManifest = manifestXml(R"(name="Blue" version="1.0")");

class PackageInspection : public ::testing::Test {
protected:
    ScratchFolder folder{L"inspect"};
    std::wstring path = folder / L"skin.sks";

    void SetUp() override { resetInstallerState(); }
    void TearDown() override { resetInstallerState(); }

    // Writes the package and points the record at it, as the dialog would.
    void usePackage(const std::vector<ZipEntry>& entries) {
        resetInstallerState();  // lets go of the package file written before
        ASSERT_TRUE(writeZip(path, entries));
        installerState.packagePath = path;
    }

    bool inspect(const std::vector<ZipEntry>& entries) {
        usePackage(entries);
        return inspectPackage();
    }
};

TEST_F(PackageInspection, CountsEveryEntry) {
    usePackage({{"manifest.xml", kManifest}, {"images/", ""}, {"images/a.png", "png"}});
    EXPECT_EQ(countPackageEntries(), 3u);
    EXPECT_TRUE(inspectPackage());
    EXPECT_EQ(installerState.manifest.name, L"Blue");
    EXPECT_EQ(installerState.manifest.version, L"1.0");
    EXPECT_EQ(installerState.manifestFileName, L"manifest.xml");
    EXPECT_EQ(installerState.kind, PackageKind::Skin);
}

TEST_F(PackageInspection, UnsafeNameAnywhereRejectsThePackage) {
    const std::string tooLong = std::string(256, 'a') + ".png";  // 260 bytes
    for (const std::string& name :
         {std::string("../x"), std::string("a/../x"), std::string("a\\..\\x"), std::string(".hidden"),
          std::string("./skin.xml"), std::string("CON.png"), std::string("images/nul"), std::string("COM0.png"),
          std::string("a.png:x"), std::string("nul:.png"), std::string("a.png."), tooLong}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(inspect({{name, "x"}, {"manifest.xml", kManifest}})) << "before the manifest";
        EXPECT_FALSE(inspect({{"manifest.xml", kManifest}, {name, "x"}})) << "after the manifest";
        EXPECT_FALSE(inspect({{"manifest.xml", kManifest}, {"a.png", "x"}, {name, "x"}})) << "last";
    }
}

TEST_F(PackageInspection, AcceptsDotsThatAreNoParentStep) {
    const std::string longest = std::string(255, 'a') + ".png";  // 259 bytes, the whole fetched name
    for (const std::string& name : {std::string("a..b.png"), std::string("COM10.png"), longest}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(inspect({{"manifest.xml", kManifest}, {name, "x"}}));
    }
}

// A stored name longer than the fetched bytes must not be taken by its first 259 bytes.
TEST_F(PackageInspection, OverlongNameIsNeverTheManifest) {
    const std::string name = std::string(255, 'm') + ".xml" + "/readme.txt";
    EXPECT_FALSE(inspect({{name, kManifest}}));
    EXPECT_FALSE(installerState.manifest.name.has_value());
    EXPECT_FALSE(installerState.manifestFileName.has_value());
}

TEST_F(PackageInspection, AttributesReadBeforeAFailureStay) {
    EXPECT_FALSE(inspect({{"manifest.xml", kManifest}, {"../x", "x"}}));
    EXPECT_EQ(installerState.manifest.name, L"Blue");
    EXPECT_EQ(installerState.manifestFileName, L"manifest.xml");
}

struct ManifestCase {
    const char* what;
    std::vector<ZipEntry> entries;
    bool valid;
    const wchar_t* fileName;  // null: absent
    const wchar_t* name;      // null: absent
};

TEST_F(PackageInspection, ManifestEntryChoice) {
    const std::string blue = manifestXml(R"(name="Blue")");
    const std::string red = manifestXml(R"(name="Red")");
    // clang-format off
    const ManifestCase cases[] = {
        {"capitals", {{"MANIFEST.XML", blue}}, true, L"MANIFEST.XML", L"Blue"},
        {"in a folder", {{"skin/", ""}, {"skin/manifest.xml", blue}}, true, L"manifest.xml", L"Blue"},
        {"any .xml name", {{"a.png", "x"}, {"theme.xml", blue}}, true, L"theme.xml", L"Blue"},
        {"backup copy", {{"manifest.xml.bak", blue}}, false, nullptr, nullptr},
        {"trailing blank", {{"manifest.xml ", blue}}, false, nullptr, nullptr},
        {"dot in a folder name", {{"theme.old/readme", blue}}, false, nullptr, nullptr},
        {"first of two", {{"a.xml", blue}, {"b.xml", red}}, true, L"a.xml", L"Blue"},
        {"empty", {{"manifest.xml", ""}, {"b.xml", red}}, true, L"manifest.xml", nullptr},
        {"no element", {{"manifest.xml", "<?xml version=\"1.0\"?><skin name=\"x\"/>"}}, true, L"manifest.xml", nullptr},
        {"element after other text", {{"manifest.xml", "junk\n\0bytes <manifest name=\"Late\"/>"s}}, true,
         L"manifest.xml", L"Late"},
        {"UTF-8 base name", {{"x/\xC5\x81\xC3\xB3" "d\xC5\xBA.xml", blue}}, true, L"\u0141\u00F3d\u017A.xml", L"Blue"},
    };
    // clang-format on
    for (const ManifestCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(inspect(c.entries), c.valid);
        EXPECT_EQ(installerState.manifestFileName.has_value(), c.fileName != nullptr);
        if (c.fileName) {
            EXPECT_EQ(installerState.manifestFileName, c.fileName);
        }
        EXPECT_EQ(installerState.manifest.name.has_value(), c.name != nullptr);
        if (c.name) {
            EXPECT_EQ(installerState.manifest.name, c.name);
        }
        EXPECT_EQ(installerState.kind, PackageKind::Skin);
    }
}

// Flattening would write a later entry of the manifest's base name over the
// manifest that the dialog showed.
TEST_F(PackageInspection, LaterEntryWithTheManifestsBaseName) {
    const struct {
        const char* what;
        std::vector<ZipEntry> entries;
        bool valid;
        // clang-format off
    } cases[] = {
        {"same name in a folder", {{"skin.xml", kManifest}, {"x/skin.xml", "other"}}, false},
        {"other case", {{"skin.xml", kManifest}, {"a.png", "x"}, {"SKIN.XML", "other"}}, false},
        {"manifest in a folder", {{"a/Skin.xml", kManifest}, {"b\\sKIN.xml", "other"}}, false},
        // The file system folds case beyond A-Z: these would be one file.
        {"other case beyond A-Z", {{"ski\xC3\xB1.xml", kManifest}, {"other/SKI\xC3\x91.XML", "other"}}, false},
        {"accented capital", {{"skin\xC3\xA9.xml", kManifest}, {"SKIN\xC3\x89.xml", "other"}}, false},
        // ... but it compares units, not words: "ß" is no "SS".
        {"no linguistic folding", {{"stra\xC3\x9F" "e.xml", kManifest}, {"x/STRASSE.XML", "other"}}, true},
        {"longer name", {{"skin.xml", kManifest}, {"skin.xml.bak", "other"}}, true},
        {"other .xml", {{"skin.xml", kManifest}, {"colours.xml", "other"}}, true},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(inspect(c.entries), c.valid);
    }
}

// The zip format's rule: the UTF-8 flag, else UTF-8 when the bytes are, else code page 437.
TEST_F(PackageInspection, ManifestFileNameFollowsTheNameEncoding) {
    const struct {
        const char* what;
        std::string stored;
        bool utf8Flag;
        const wchar_t* fileName;
    } cases[] = {
        {"code page 437", "caf\x82.xml", false, L"caf\u00E9.xml"},
        {"UTF-8 flag", "caf\xC3\xA9.xml", true, L"caf\u00E9.xml"},
        {"UTF-8 without the flag", "caf\xC3\xA9.xml", false, L"caf\u00E9.xml"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        usePackage({{c.stored, kManifest, 0}});
        if (c.utf8Flag) {
            ASSERT_TRUE(patchZipField(path, 0, ZipField::Flags, 0x800));
        }
        EXPECT_TRUE(inspectPackage());
        EXPECT_EQ(installerState.manifestFileName, c.fileName);
    }
}

// Entries whose data ranges share bytes: a small package that writes far more than it holds.
TEST_F(PackageInspection, OverlappingEntriesRejectThePackage) {
    // Entry target is read from the local header of entry source as well.
    const struct {
        std::size_t target;
        std::size_t source;
    } cases[] = {{2, 1}, {1, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.target << " from " << c.source);
        usePackage({{"manifest.xml", kManifest}, {"a.png", "same"}, {"b.png", "same"}});
        ASSERT_TRUE(inspectPackage());
        releasePackage();
        const std::vector<ZipEntryLayout> layout = zipLayout(readFileBytes(path));
        ASSERT_EQ(layout.size(), 3u);
        ASSERT_TRUE(patchZipField(path, c.target, ZipField::LocalHeaderOffset,
                                  static_cast<std::uint32_t>(layout[c.source].localHeader)));
        resetInstallerState();
        installerState.packagePath = path;
        EXPECT_FALSE(inspectPackage());
    }
}

TEST_F(PackageInspection, ManifestTypeMakesALanguagePackage) {
    EXPECT_TRUE(inspect({{"lang.xml", manifestXml(R"(type="Language" name="Deutsch")")}, {"de.ini", "x"}}));
    EXPECT_EQ(installerState.kind, PackageKind::Language);
}

TEST_F(PackageInspection, PackagesWithoutAManifest) {
    usePackage({});
    EXPECT_EQ(countPackageEntries(), 0u);
    EXPECT_FALSE(inspectPackage());

    usePackage({{"a.png", "x"}, {"readme.txt", "y"}});
    EXPECT_EQ(countPackageEntries(), 2u);
    EXPECT_FALSE(inspectPackage());
}

TEST_F(PackageInspection, FilesThatAreNoPackage) {
    const std::wstring text = folder / L"text.sks";
    writeFileBytes(text, "PK\x03\x04 this is not really an archive");
    for (const std::wstring& name : {text, folder / L"missing.sks", folder.path(), std::wstring()}) {
        SCOPED_TRACE(::testing::PrintToString(name));
        resetInstallerState();
        installerState.packagePath = name;
        EXPECT_EQ(countPackageEntries(), 0u);
        EXPECT_FALSE(inspectPackage());
    }
}

struct StorageCase {
    const char* what;
    std::size_t entry;
    ZipField field;
    std::uint32_t value;
};

// Entries whose bytes the reader would hand over undecoded.
TEST_F(PackageInspection, UndecodableEntriesRejectThePackage) {
    const StorageCase cases[] = {
        {"bzip2 manifest", 0, ZipField::Method, 12},
        {"bzip2 image", 1, ZipField::Method, 12},
        {"unknown method", 1, ZipField::Method, 99},
        {"encryption flag", 1, ZipField::Flags, 1},
    };
    for (const StorageCase& c : cases) {
        SCOPED_TRACE(c.what);
        usePackage({{"manifest.xml", kManifest, 0}, {"a.png", "image bytes", 0}});
        ASSERT_TRUE(inspectPackage()) << "stored entries are fine";
        releasePackage();
        ASSERT_TRUE(patchZipField(path, c.entry, c.field, c.value));
        resetInstallerState();
        installerState.packagePath = path;
        EXPECT_FALSE(inspectPackage());
    }
}

TEST_F(PackageInspection, EncryptedEntriesRejectThePackage) {
    EXPECT_FALSE(inspect({{"manifest.xml", kManifest}, {"a.png", "image bytes", 8, "secret"}}));
    EXPECT_FALSE(inspect({{"manifest.xml", kManifest, 0, "secret"}}));
}

// Beyond 64 KiB a manifest is not read at all, whatever its data holds.
TEST_F(PackageInspection, ManifestSizeCap) {
    const std::string padding(64 * 1024 - kManifest.size(), ' ');
    EXPECT_TRUE(inspect({{"manifest.xml", kManifest + padding}})) << "64 KiB";
    EXPECT_EQ(installerState.manifest.name, L"Blue");
    EXPECT_FALSE(inspect({{"manifest.xml", kManifest + padding + " "}})) << "one byte more";
    EXPECT_FALSE(installerState.manifest.name.has_value());
    EXPECT_FALSE(inspect({{"manifest.xml", std::string(16u << 20, ' ')}})) << "16 MiB that inflate from little";
    EXPECT_FALSE(installerState.manifestFileName.has_value());
}

// The manifest buffer is its stated size plus one byte.
TEST_F(PackageInspection, ManifestSizesNoBufferCanHold) {
    for (std::uint32_t stated : {0xFFFFFFFFu, 0xFFFFFFFEu, 0x10001u, 300u << 20}) {
        SCOPED_TRACE(stated);
        usePackage({{"manifest.xml", kManifest}});
        ASSERT_TRUE(patchZipField(path, 0, ZipField::UncompressedSize, stated));
        resetInstallerState();
        installerState.packagePath = path;
        EXPECT_FALSE(inspectPackage());
        EXPECT_FALSE(installerState.manifestFileName.has_value());
    }
}

TEST_F(PackageInspection, ManifestChecksumIsNotInspected) {
    usePackage({{"manifest.xml", kManifest}});
    ASSERT_TRUE(patchZipField(path, 0, ZipField::Crc, 0x12345678));
    EXPECT_TRUE(inspectPackage());
    EXPECT_EQ(installerState.manifest.name, L"Blue");
}

TEST_F(PackageInspection, CorruptManifestStreamRejectsThePackage) {
    usePackage({{"manifest.xml", kManifest}});
    ASSERT_TRUE(patchZipData(path, 0, "\xFF\xFF"));  // block type 3 does not exist
    EXPECT_FALSE(inspectPackage());
}

}  // namespace
