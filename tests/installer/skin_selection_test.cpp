// The client's skin selection list, in-process: HKCU redirected to a sandbox,
// the installed manifests in a scratch skins folder.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tests/support/FileContents.h"
#include "installer/InstallerState.h"
#include "tests/support/RegistrySandbox.h"
#include "tests/support/ScratchFolder.h"
#include "installer/SkinSelection.h"
#include "common/VontaraClient.h"

namespace {

using namespace testing_support;

const std::wstring kSkins = vontara::kSkinsKey;

class SkinSelection : public ::testing::Test {
protected:
    RegistrySandbox sandbox;
    ScratchFolder skins{L"Skins"};

    void SetUp() override {
        resetInstallerState();
        installerState.targetFolder = skins.path() + L"\\";
        installerState.manifest.name = L"Blue";
        installerState.manifestFileName = L"manifest.xml";
    }
    void TearDown() override {
        SetCurrentDirectoryW(L"C:\\");  // so that the scratch folder can go
        resetInstallerState();
    }

    // A manifest file at a path relative to the skins folder.
    void installFile(const std::wstring& relative, const std::string& content) {
        const size_t slash = relative.rfind(L'\\');
        if (slash != std::wstring::npos) CreateDirectoryW((skins / relative.substr(0, slash)).c_str(), nullptr);
        writeFileBytes(skins / relative, content);
    }
    void installSkin(const std::wstring& relative, const std::string& content, DWORD selected) {
        installFile(relative, content);
        writeDword(HKEY_CURRENT_USER, kSkins, relative.c_str(), selected);
    }

    static std::optional<DWORD> entry(const std::wstring& name) {
        return readDword(HKEY_CURRENT_USER, kSkins, name.c_str());
    }
    static std::vector<std::wstring> entries() { return valueNames(HKEY_CURRENT_USER, kSkins); }
};

TEST_F(SkinSelection, EmptyKeyGainsTheNewSkin) {
    createKey(HKEY_CURRENT_USER, kSkins);
    EXPECT_TRUE(updateSkinSelection());
    EXPECT_EQ(entries(), std::vector<std::wstring>{L"Blue\\manifest.xml"});
    EXPECT_EQ(entry(L"Blue\\manifest.xml"), 1u);
}

TEST_F(SkinSelection, MissingKeyIsNotCreated) {
    createKey(HKEY_CURRENT_USER, vontara::kClientKey);
    EXPECT_FALSE(updateSkinSelection());
    EXPECT_FALSE(keyExists(HKEY_CURRENT_USER, kSkins));
}

TEST_F(SkinSelection, AbsentNameOrFileNameWritesNothing) {
    createKey(HKEY_CURRENT_USER, kSkins);
    installerState.manifest.name.reset();
    EXPECT_FALSE(updateSkinSelection());
    installerState.manifest.name = L"Blue";
    installerState.manifestFileName.reset();
    EXPECT_FALSE(updateSkinSelection());
    EXPECT_TRUE(entries().empty());
}

TEST_F(SkinSelection, SameNameInOtherLetterCaseIsReused) {
    installSkin(L"blue\\MANIFEST.xml", "<manifest type=\"skin\"/>", 0);
    EXPECT_TRUE(updateSkinSelection());
    EXPECT_EQ(entries(), std::vector<std::wstring>{L"blue\\MANIFEST.xml"});
    EXPECT_EQ(entry(L"blue\\MANIFEST.xml"), 1u);
}

TEST_F(SkinSelection, EntriesAreClearedOrKeptByWhatTheirFileSays) {
    using namespace std::string_literals;
    const struct {
        const wchar_t* entry;
        std::optional<std::string> content;  // nothing: no file
        DWORD before;
        DWORD after;
    } cases[] = {
        {L"Old\\skin.xml", "<manifest type=\"skin\" name=\"Old\"/>", 1, 0},
        {L"Caps\\skin.xml", "<manifest type=\"SKIN\"/>", 1, 0},
        {L"Lang\\de.xml", "<manifest type=\"language\" name=\"Deutsch\"/>", 1, 1},
        {L"Lang\\fr.xml", "<manifest type=\"Language\"/>", 0, 0},
        {L"Gone\\skin.xml", std::nullopt, 1, 1},
        {L"Plain\\notes.xml", "no manifest element here", 1, 0},
        {L"Untyped\\skin.xml", "<?xml version=\"1.0\"?>\r\n<manifest name=\"Untyped\"/>", 1, 0},
        {L"Empty\\skin.xml", "", 1, 0},
        {L"Unclosed\\skin.xml", "<manifest type=\"language\">", 1, 0},
        {L"Theme\\skin.xml", "<manifest type=\"theme\"/>", 1, 1},
        {L"Bom\\skin.xml", "\xEF\xBB\xBF<manifest type=\"skin\"/>", 1, 0},
        {L"BomLang\\de.xml", "\xEF\xBB\xBF<manifest type=\"language\"/>", 1, 1},
        // The text ends at its first NUL: the element after it is not seen.
        {L"Zero\\skin.xml", "x\0<manifest type=\"language\"/>"s, 1, 0},
        // Not UTF-8: no "<manifest" in the converted text, so a skin.
        {L"Wide\\skin.xml", "<\0m\0a\0n\0i\0f\0e\0s\0t\0 \0t\0y\0p\0e\0=\0'\0l\0'\0/\0>\0"s, 1, 0},
    };
    for (const auto& c : cases) {
        if (c.content) {
            installSkin(c.entry, *c.content, c.before);
        } else {
            writeDword(HKEY_CURRENT_USER, kSkins, c.entry, c.before);
        }
    }
    ASSERT_TRUE(updateSkinSelection());
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(std::wstring(c.entry)));
        EXPECT_EQ(entry(c.entry), c.after);
    }
    EXPECT_EQ(entry(L"Blue\\manifest.xml"), 1u);
    EXPECT_EQ(entries().size(), std::size(cases) + 1);
}

TEST_F(SkinSelection, DefaultValueIsNeverTouched) {
    writeString(HKEY_CURRENT_USER, kSkins, L"", L"client data");
    EXPECT_TRUE(updateSkinSelection());
    EXPECT_EQ(readString(HKEY_CURRENT_USER, kSkins, L""), L"client data");
    EXPECT_EQ(entry(L"Blue\\manifest.xml"), 1u);
}

TEST_F(SkinSelection, StringTypedSkinEntryBecomesDwordZero) {
    installFile(L"Red\\skin.xml", "<manifest type=\"skin\"/>");
    writeString(HKEY_CURRENT_USER, kSkins, L"Red\\skin.xml", L"1");
    installFile(L"Green\\de.xml", "<manifest type=\"language\"/>");
    writeString(HKEY_CURRENT_USER, kSkins, L"Green\\de.xml", L"1");
    EXPECT_TRUE(updateSkinSelection());
    EXPECT_EQ(entry(L"Red\\skin.xml"), 0u);
    EXPECT_EQ(readString(HKEY_CURRENT_USER, kSkins, L"Green\\de.xml"), L"1") << "a language entry keeps its type";
}

TEST_F(SkinSelection, ExistingNewSkinOfAnotherTypeBecomesDwordOne) {
    installFile(L"Blue\\manifest.xml", "<manifest type=\"skin\"/>");
    writeString(HKEY_CURRENT_USER, kSkins, L"Blue\\manifest.xml", L"0");
    EXPECT_TRUE(updateSkinSelection());
    EXPECT_EQ(entry(L"Blue\\manifest.xml"), 1u);
}

// Only names that extraction can install reach the list: any other would
// point the client outside its skins folder or end its walks.
TEST_F(SkinSelection, NamesThatCannotBeInstalledWriteNothing) {
    installSkin(L"Old\\skin.xml", "<manifest type=\"skin\"/>", 1);
    for (const wchar_t* name : {L"", L"..\\..\\Refused", L"..\\..\\..\\windows\\evil\\001\\033", L"a:b", L"\\x",
                                L"Dark/", L"CON", L"Blue."}) {
        SCOPED_TRACE(::testing::PrintToString(std::wstring(name)));
        installerState.manifest.name = name;
        EXPECT_FALSE(updateSkinSelection());
        EXPECT_EQ(entries(), std::vector<std::wstring>{L"Old\\skin.xml"});
        EXPECT_EQ(entry(L"Old\\skin.xml"), 1u);
    }
}

TEST_F(SkinSelection, NewValueNameLimit) {
    createKey(HKEY_CURRENT_USER, kSkins);
    installSkin(L"Old\\skin.xml", "<manifest type=\"skin\"/>", 1);

    // The walk reads back 255 units: name + "\" + "manifest.xml" is 242 + 13
    // = 255 at most. A longer value would end every later walk at it.
    for (const std::size_t length : {std::size_t{243}, std::size_t{246}, std::size_t{247}}) {
        SCOPED_TRACE(length);
        installerState.manifest.name = std::wstring(length, L'n');
        EXPECT_FALSE(updateSkinSelection());
        EXPECT_EQ(entries(), std::vector<std::wstring>{L"Old\\skin.xml"});
        EXPECT_EQ(entry(L"Old\\skin.xml"), 1u) << "nothing is written for an over-long name";
    }

    installerState.manifest.name = std::wstring(242, L'n');
    EXPECT_TRUE(updateSkinSelection());
    EXPECT_EQ(entry(std::wstring(242, L'n') + L"\\manifest.xml"), 1u);
    EXPECT_EQ(entry(L"Old\\skin.xml"), 0u);
}

TEST_F(SkinSelection, NameTooLongForTheWalkEndsIt) {
    // Written first and sorting first, so it comes first in creation and in name order alike.
    const std::wstring longName = L"A" + std::wstring(255, L'a');
    writeDword(HKEY_CURRENT_USER, kSkins, longName.c_str(), 1);
    installSkin(L"Old\\skin.xml", "<manifest type=\"skin\"/>", 1);
    EXPECT_TRUE(updateSkinSelection());
    EXPECT_EQ(entry(longName), 1u);
    EXPECT_EQ(entry(L"Old\\skin.xml"), 1u) << "the walk ended before it";
    EXPECT_EQ(entry(L"Blue\\manifest.xml"), 1u);
}

TEST_F(SkinSelection, EntriesResolveInsideTheSkinsFolder) {
    installSkin(L"Old\\skin.xml", "<manifest type=\"skin\"/>", 1);
    ScratchFolder elsewhere(L"elsewhere");
    ASSERT_TRUE(SetCurrentDirectoryW(elsewhere.path().c_str()));
    EXPECT_TRUE(updateSkinSelection());
    EXPECT_EQ(entry(L"Old\\skin.xml"), 0u);

    EXPECT_EQ(currentDirectory() + L"\\", installerState.targetFolder);
}

TEST_F(SkinSelection, IsSkinManifestReadsFilesByTheirWideName) {
    // U+0416 has no place in the ANSI code page: a narrow open could not find the file.
    installFile(L"\u0416ar\\skin.xml", "<manifest type=\"skin\"/>");
    installFile(L"\u0416ar\\de.xml", "<manifest type=\"language\"/>");
    EXPECT_TRUE(isSkinManifest(L"\u0416ar\\skin.xml"));
    EXPECT_FALSE(isSkinManifest(L"\u0416ar\\de.xml"));
    EXPECT_FALSE(isSkinManifest(L"\u0416ar\\missing.xml"));
}

TEST(ManifestTextIsSkin, Cases) {
    const struct {
        const wchar_t* text;
        bool skin;
    } cases[] = {
        {L"", true},
        {L"<manifest type=\"skin\"/>", true},
        {L"<manifest type='sKiN'/>", true},
        {L"<manifest type=\"language\"/>", false},
        {L"<manifest type=\"skins\"/>", false},
        {L"<manifest name=\"x\"/>", true},
        {L"<Manifest type=\"language\"/>", true},  // "<manifest" is matched exactly
        {L"<?xml?><manifest\ttype=language/>", false},
        {L"<manifest type=\"language\">", true},  // no "/>": no attribute is readable
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(std::wstring(c.text)));
        EXPECT_EQ(manifestTextIsSkin(c.text), c.skin);
    }
}

}  // namespace
