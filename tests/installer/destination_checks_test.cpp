// What extraction asks of the file system before and while it writes: the
// skin folder's place by its spelling and by the folders themselves, the
// room on the volume, the held folder and the files checked against it, and
// which folder refused a write. Links cannot be made under Wine (it shows
// none as a reparse point): the extraction tests stand a swapped folder in
// for them.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/ScopedWin.h"
#include "installer/DestinationChecks.h"
#include "installer/FileIdentity.h"
#include "tests/support/ScratchFolder.h"

namespace {

using namespace testing_support;

class DestinationChecks : public ::testing::Test {
protected:
    ScratchFolder client{L"client"};
    std::wstring skins = client / L"Skins\\";  // as the skins folder is located: with its backslash

    void makeFolder(const std::wstring& path) { ASSERT_TRUE(CreateDirectoryW(path.c_str(), nullptr)) << path.size(); }
};

TEST_F(DestinationChecks, SpellingInsideTheSkinsFolder) {
    const struct {
        const wchar_t* name;
        bool inside;
    } cases[] = {
        {L"Blue", true},       {L"Dark\\Blue", true},   {L"Dark/Blue/", true},      {L"Languages\\Blue", true},
        {L"", false},          {L".", false},           {L"Dark\\..", false},       {L"..\\Skins2", false},
        {L"Languages", false}, {L"LANGUAGES\\", false}, {L"..\\Skins\\Blue", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(std::wstring(c.name)));
        EXPECT_EQ(isInsideSkinsFolder(skins, skins + c.name), c.inside);
    }
}

TEST_F(DestinationChecks, SkinFolderPlaceByTheFoldersThemselves) {
    makeFolder(skins);
    makeFolder(skins + L"Languages");
    makeFolder(skins + L"Older");
    const struct {
        const wchar_t* name;
        SkinFolderPlace place;
    } cases[] = {
        {L"Blue", SkinFolderPlace::Inside},                // yet to be made
        {L"Older", SkinFolderPlace::Inside},               // there already
        {L"Dark\\Blue", SkinFolderPlace::Inside},          // all of it yet to be made
        {L"Older\\Blue", SkinFolderPlace::Inside},         // below an existing one
        {L"Languages\\Blue", SkinFolderPlace::Inside},     // a new folder inside Languages
        {L"Languages", SkinFolderPlace::LanguagesFolder},  //
        {L"languages", SkinFolderPlace::LanguagesFolder},  // as the file system folds case
        {L"", SkinFolderPlace::SkinsFolder},               //
        {L"Older\\..", SkinFolderPlace::SkinsFolder},      // a step back to it
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(std::wstring(c.name)));
        EXPECT_EQ(skinFolderPlace(skins, c.name), std::optional<SkinFolderPlace>(c.place));
        EXPECT_EQ(liesInsideSkinsFolder(skins, c.name), c.place == SkinFolderPlace::Inside);
    }
}

TEST_F(DestinationChecks, AliasOfLanguagesIsTheLanguagesFolder) {
    makeFolder(skins);
    makeFolder(skins + L"Languages");
    const std::wstring alias = shortNameOf(skins + L"Languages");
    if (alias == L"Languages") GTEST_SKIP() << "no short names here";
    EXPECT_EQ(skinFolderPlace(skins, alias), std::optional<SkinFolderPlace>(SkinFolderPlace::LanguagesFolder));
    EXPECT_TRUE(liesInsideSkinsFolder(skins, alias + L"\\Blue"));
}

// Before the skins folder exists, every skin folder is yet to be made in it.
TEST_F(DestinationChecks, WithoutSkinsFolderEverythingIsYetToBeMade) {
    EXPECT_EQ(skinFolderPlace(skins, L"Blue"), std::optional<SkinFolderPlace>(SkinFolderPlace::Inside));
    EXPECT_EQ(skinFolderPlace(skins, L"Dark/Blue"), std::optional<SkinFolderPlace>(SkinFolderPlace::Inside));
}

// The folder need not exist: its nearest existing ancestor's volume is asked.
TEST_F(DestinationChecks, FreeSpaceOfTheVolumeWithItsReserve) {
    ULARGE_INTEGER available = {};
    ASSERT_TRUE(GetDiskFreeSpaceExW(client.path().c_str(), &available, nullptr, nullptr));
    const std::wstring missing = skins + L"Dark\\Blue";
    EXPECT_TRUE(fitsFreeSpace(missing, {}));
    EXPECT_TRUE(fitsFreeSpace(missing, {1, 2, 3}));
    // Other programs write to the same volume meanwhile, so its free space
    // moves by far more than the reserve between two reads: the reserve's own
    // arithmetic is destination_rules_test's; here the volume's answer counts.
    EXPECT_FALSE(fitsFreeSpace(missing, {2 * available.QuadPart}));
    EXPECT_FALSE(fitsFreeSpace(missing, {available.QuadPart, available.QuadPart}));

    const DWORD drives = GetLogicalDrives();
    for (wchar_t letter = L'Z'; letter >= L'D'; --letter) {
        if ((drives & (1u << (letter - L'A'))) != 0) continue;
        SCOPED_TRACE(letter);
        EXPECT_FALSE(fitsFreeSpace(std::wstring(1, letter) + L":\\Client\\Skins\\Blue", {1})) << "no volume there";
        break;
    }
    EXPECT_FALSE(fitsFreeSpace(L"", {1}));
}

TEST_F(DestinationChecks, HeldFolderAndTheFilesInIt) {
    makeFolder(skins);
    makeFolder(skins + L"Blue");
    makeFolder(skins + L"Red");
    const HeldFolder held = holdFolder(skins + L"Blue");
    ASSERT_TRUE(held.handle);
    ASSERT_TRUE(held.identity);
    EXPECT_EQ(held.identity, identityOfPath(skins + L"Blue"));
    EXPECT_TRUE(holdsCheckedSkinFolder(held, skins, L"Blue"));
    EXPECT_FALSE(holdsCheckedSkinFolder(held, skins, L"Red")) << "another folder than the one held";

    const auto openFile = [](const std::wstring& path) {
        return vontara::ScopedHandle(CreateFileW(path.c_str(), GENERIC_WRITE | FILE_READ_ATTRIBUTES, 0, nullptr,
                                                 CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    };
    const vontara::ScopedHandle inside = openFile(skins + L"Blue\\a.png");
    const vontara::ScopedHandle beside = openFile(skins + L"Red\\a.png");
    ASSERT_TRUE(inside);
    ASSERT_TRUE(beside);
    EXPECT_TRUE(liesInHeldFolder(inside.get(), held));
    EXPECT_FALSE(liesInHeldFolder(beside.get(), held));

    const HeldFolder none = holdFolder(skins + L"Missing");
    EXPECT_FALSE(none.handle);
    EXPECT_FALSE(none.identity);
    EXPECT_FALSE(liesInHeldFolder(inside.get(), none));
    EXPECT_FALSE(holdsCheckedSkinFolder(none, skins, L"Missing"));
}

// The held skin folder must still be where it lies inside: Languages, held
// and judged by its own name, is not.
TEST_F(DestinationChecks, HeldLanguagesFolderIsNoSkinFolder) {
    makeFolder(skins);
    makeFolder(skins + L"Languages");
    const HeldFolder held = holdFolder(skins + L"Languages");
    ASSERT_TRUE(held.identity);
    EXPECT_FALSE(holdsCheckedSkinFolder(held, skins, L"Languages"));
}

TEST_F(DestinationChecks, RefusingFolderIsTheNearestExistingOne) {
    makeFolder(skins);
    makeFolder(skins + L"Blue");
    makeFolder(skins + L"Blue\\b.png");  // a folder where a file goes
    const std::wstring blue = skins + L"Blue";
    EXPECT_EQ(refusingFolder(blue + L"\\a.png"), blue);
    EXPECT_EQ(refusingFolder(blue + L"\\b.png"), blue + L"\\b.png");
    EXPECT_EQ(refusingFolder(blue + L"\\Deep/Er\\a.png"), blue);
    EXPECT_EQ(refusingFolder(blue + L"\\"), blue);
    EXPECT_TRUE(isFolder(blue));
    EXPECT_FALSE(isFolder(blue + L"\\a.png"));
}

}  // namespace
