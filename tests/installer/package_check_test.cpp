// Counting and inspecting packages: entry names, the manifest entry, entry
// storage and broken archives.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "InstallerState.h"
#include "PackageCheck.h"
#include "ScratchFolder.h"
#include "ZipFixture.h"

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
    for (const std::string& name : {std::string("../x"), std::string("a/../x"), std::string("a\\..\\x"),
                                    std::string(".hidden"), std::string("./skin.xml"), std::string("CON.png"),
                                    std::string("images/nul"), tooLong}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(inspect({{name, "x"}, {"manifest.xml", kManifest}})) << "before the manifest";
        EXPECT_FALSE(inspect({{"manifest.xml", kManifest}, {name, "x"}})) << "after the manifest";
        EXPECT_FALSE(inspect({{"manifest.xml", kManifest}, {"a.png", "x"}, {name, "x"}})) << "last";
    }
}

TEST_F(PackageInspection, AcceptsDotsThatAreNoParentStep) {
    const std::string longest = std::string(255, 'a') + ".png";  // 259 bytes, the whole fetched name
    for (const std::string& name : {std::string("a..b.png"), std::string("COM0.png"), longest}) {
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

// The manifest buffer is its stated size plus one byte.
TEST_F(PackageInspection, ManifestSizesNoBufferCanHold) {
    for (std::uint32_t stated : {0xFFFFFFFFu, 0xFFFFFFFEu}) {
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
