// The manifest attribute scanner and readManifest.
#include <gtest/gtest.h>

#include "installer/InstallerState.h"
#include "installer/ManifestReader.h"
#include "installer/ManifestScanner.h"

namespace {

struct ScanCase {
    const char* what;
    const wchar_t* text;
    const wchar_t* attribute;
    const wchar_t* expected;  // null: not found
};

const ScanCase kScanCases[] = {
    {"double-quoted value with a blank", L"<manifest name=\"A B\"/>", L"name", L"A B"},
    {"unquoted value ends at the blank", L"<manifest name=A B/>", L"name", L"A"},
    {"bare word after an unquoted value is skipped", L"<manifest name=A B version=2/>", L"version", L"2"},
    {"bare word before an attribute", L"<manifest standalone name='x'/>", L"name", L"x"},
    {"name in capitals matches", L"<manifest NAME=\"Blue\"/>", L"name", L"Blue"},
    {"mixed case name matches", L"<manifest NaMe=\"Blue\"/>", L"name", L"Blue"},
    {"whole names only: filename is not name", L"<manifest filename=\"x.png\"/>", L"name", nullptr},
    {"filename skipped, name found", L"<manifest filename=\"x\" name=\"y\"/>", L"name", L"y"},
    {"spaces and tabs around =", L"<manifest name \t= \t\"Blue\"/>", L"name", L"Blue"},
    {"line break after = gives an empty value", L"<manifest name=\r\nversion=\"2\"/>", L"name", L""},
    {"text after that line break is scanned", L"<manifest name=\r\nversion=\"2\"/>", L"version", L"2"},
    {"line break between name and = hides it", L"<manifest name\r\n=\"Blue\"/>", L"name", nullptr},
    {"line break and blanks between name and =", L"<manifest name \n =\"Blue\"/>", L"name", nullptr},
    {"double quote inside single quotes", L"<manifest name='say \"hi\"'/>", L"name", L"say \"hi\""},
    {"single quote inside double quotes", L"<manifest name=\"it's\"/>", L"name", L"it's"},
    {"missing closing quote runs to the element end", L"<manifest name=\"Blue version=2/>", L"name", L"Blue version=2"},
    {"/> inside a quoted value cuts it", L"<manifest name=\"a/>b\" version=\"1\"/>", L"name", L"a"},
    {"/> inside a value hides later attributes", L"<manifest name=\"a/>b\" version=\"1\"/>", L"version", nullptr},
    {"attribute given twice: first wins", L"<manifest name=\"one\" name=\"two\"/>", L"name", L"one"},
    {"entity kept", L"<manifest name=\"Salt &amp; Pepper\"/>", L"name", L"Salt &amp; Pepper"},
    {"no /> at all", L"<manifest name=\"Blue\">", L"name", nullptr},
    {"closed at once", L"<manifest/>", L"name", nullptr},
    {"only a separator", L"<manifest />", L"name", nullptr},
    {"separator is never examined", L"<manifestXname=\"Blue\"/>", L"name", L"Blue"},
    {"first letter after <manifest is taken as the separator", L"<manifestname=\"Blue\"/>", L"name", nullptr},
    {"separator may be a line break", L"<manifest\nname=\"Blue\"/>", L"name", L"Blue"},
    {"text ends after a name", L"<manifest name/>", L"name", nullptr},
    {"text ends after =", L"<manifest name=/>", L"name", nullptr},
    {"text ends in blanks after =", L"<manifest name=  />", L"name", nullptr},
    {"empty quoted value", L"<manifest name=\"\"/>", L"name", L""},
    {"element ends before a later />", L"<manifest name=\"Blue\"><x version=\"2\"/>", L"version", L"2"},
    {"attribute not present", L"<manifest name=\"Blue\"/>", L"author", nullptr},
    {"non-ASCII letters compared exactly", L"<manifest n\u00C4me=\"x\"/>", L"n\u00E4me", nullptr},
    {"empty name is never a match", L"<manifest =\"x\" name=\"y\"/>", L"", nullptr},
};

TEST(ManifestScanner, Cases) {
    for (const ScanCase& c : kScanCases) {
        SCOPED_TRACE(c.what);
        const std::optional<std::wstring> value = getManifestAttribute(c.text, c.attribute);
        if (c.expected == nullptr) {
            EXPECT_FALSE(value.has_value());
        } else {
            ASSERT_TRUE(value.has_value());
            EXPECT_EQ(*value, c.expected);
        }
    }
}

TEST(ManifestScanner, LeavesItsArgumentUnchanged) {
    const std::wstring text = L"<manifest name=\"Blue\"/>";
    const std::wstring copy = text;
    getManifestAttribute(text, L"name");
    EXPECT_EQ(text, copy);
}

class ReadManifest : public ::testing::Test {
protected:
    void SetUp() override { resetInstallerState(); }
    void TearDown() override { resetInstallerState(); }
};

struct KindCase {
    const char* text;
    PackageKind expected;
};

TEST_F(ReadManifest, TypeDecidesTheKind) {
    const KindCase cases[] = {
        {"<manifest type=\"language\"/>", PackageKind::Language},
        {"<manifest type=\"LANGUAGE\"/>", PackageKind::Language},
        {"<manifest type=\"lang\"/>", PackageKind::Skin},
        {"<manifest type=\"skin\"/>", PackageKind::Skin},
        {"<manifest name=\"x\"/>", PackageKind::Skin},
    };
    for (const KindCase& c : cases) {
        SCOPED_TRACE(c.text);
        resetInstallerState();
        readManifest(c.text);
        EXPECT_EQ(installerState.kind, c.expected);
    }
}

TEST_F(ReadManifest, NeverSetsTheKindBackToSkin) {
    readManifest("<manifest type=\"language\"/>");
    readManifest("<manifest type=\"skin\"/>");
    EXPECT_EQ(installerState.kind, PackageKind::Language);
}

TEST_F(ReadManifest, StoresTheFourFields) {
    readManifest("<manifest type=\"skin\" name=\"Blue Steel\" version=\"1.2\" author=\"Ann\" updatedby=\"Bo\"/>");
    const ManifestInfo& m = installerState.manifest;
    EXPECT_EQ(m.name, L"Blue Steel");
    EXPECT_EQ(m.version, L"1.2");
    EXPECT_EQ(m.author, L"Ann");
    EXPECT_EQ(m.updatedby, L"Bo");
}

TEST_F(ReadManifest, MissingAttributesKeepEarlierValues) {
    readManifest("<manifest name=\"Blue\" author=\"Ann\"/>");
    readManifest("<manifest name=\"Red\"/>");
    EXPECT_EQ(installerState.manifest.name, L"Red");
    EXPECT_EQ(installerState.manifest.author, L"Ann");
    EXPECT_FALSE(installerState.manifest.version.has_value());
}

TEST_F(ReadManifest, WithoutClosingMarkNothingIsRead) {
    readManifest("<manifest type=\"language\" name=\"Blue\">");
    EXPECT_EQ(installerState.kind, PackageKind::Skin);
    const ManifestInfo& m = installerState.manifest;
    EXPECT_FALSE(m.name || m.version || m.author || m.updatedby);
}

TEST_F(ReadManifest, DecodesUtf8) {
    readManifest("<manifest name=\"Gr\xC3\xBCn \xE2\x82\xAC\"/>");
    EXPECT_EQ(installerState.manifest.name, L"Gr\u00FCn \u20AC");
}

TEST_F(ReadManifest, MalformedUtf8StillGivesAValue) {
    readManifest("<manifest name=\"a\xFF\xC3z\"/>");
    ASSERT_TRUE(installerState.manifest.name.has_value());
    EXPECT_EQ(installerState.manifest.name->front(), L'a');
    EXPECT_EQ(installerState.manifest.name->back(), L'z');
}

TEST(InstallerStateRecord, ResetClearsEveryField) {
    installerState.packagePath = L"C:\\a.sks";
    installerState.kind = PackageKind::Language;
    installerState.manifest = {L"x", L"1", L"a", L"u"};
    installerState.manifestFileName = L"manifest.xml";
    installerState.targetFolder = L"C:\\Skins\\";
    installerState.entryCount = 7;

    resetInstallerState();
    EXPECT_FALSE(installerState.manifest.name.has_value());
    EXPECT_FALSE(installerState.manifest.version.has_value());
    EXPECT_FALSE(installerState.manifest.author.has_value());
    EXPECT_FALSE(installerState.manifest.updatedby.has_value());
    EXPECT_FALSE(installerState.manifestFileName.has_value());
    EXPECT_TRUE(installerState.packagePath.empty());
    EXPECT_EQ(installerState.kind, PackageKind::Skin);
    EXPECT_TRUE(installerState.targetFolder.empty());
    EXPECT_EQ(installerState.entryCount, 0u);
}

}  // namespace
