// The changes of one install or uninstall: what a failure undoes or keeps,
// which failure is reported, and what removal takes.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/RegistryChanges.h"
#include "common/ScopedWin.h"
#include "tests/support/RegistrySandbox.h"

namespace {

using namespace testing_support;
using vontara::KeepKey;
using vontara::RegistryChanges;

const std::wstring kBase = L"Software\\VontaraChangesTest";
const std::wstring kNew = kBase + L"\\new\\deeper";
const std::wstring kNamed = kBase + L"\\named";
const std::wstring kUnnamed = kBase + L"\\unnamed";
const std::wstring kRefusing = kBase + L"\\refusing";

// Three writes (a key created with its parent, a key whose default value is
// replaced, a key that had none) and a step of another kind, then a key whose
// creation is refused: a volatile key takes no non-volatile child.
LONG writeThenFail(RegistryChanges& changes, std::vector<int>& undone) {
    writeDword(HKEY_CURRENT_USER, kNamed, nullptr, 7);
    writeString(HKEY_CURRENT_USER, kUnnamed, L"other", L"kept");
    createVolatileKey(HKEY_CURRENT_USER, kRefusing);
    EXPECT_EQ(changes.setString(HKEY_CURRENT_USER, kNew.c_str(), 0, nullptr, L"a"), ERROR_SUCCESS);
    changes.remember([&undone] { undone.push_back(1); });
    EXPECT_EQ(changes.setString(HKEY_CURRENT_USER, kNamed.c_str(), 0, nullptr, L"b"), ERROR_SUCCESS);
    EXPECT_EQ(changes.setString(HKEY_CURRENT_USER, kUnnamed.c_str(), 0, nullptr, L"c"), ERROR_SUCCESS);
    changes.remember([&undone] { undone.push_back(2); });
    EXPECT_FALSE(changes.failed());
    EXPECT_EQ(changes.setString(HKEY_CURRENT_USER, (kRefusing + L"\\child").c_str(), 0, nullptr, L"d"),
              kChildMustBeVolatile);
    // A later failure does not replace the first.
    EXPECT_EQ(changes.note(ERROR_ACCESS_DENIED), ERROR_ACCESS_DENIED);
    return changes.finish();
}

TEST(RegistryChanges, UndoPutsBackWhatWasThereLatestFirst) {
    RegistrySandbox sandbox;
    RegistryChanges changes(RegistryChanges::AtFailure::undo);
    std::vector<int> undone;
    EXPECT_EQ(writeThenFail(changes, undone), kChildMustBeVolatile);

    EXPECT_EQ(undone, (std::vector<int>{2, 1}));
    EXPECT_FALSE(keyExists(HKEY_CURRENT_USER, kNew));
    // Its parent, created on the way, is not this key: a caller that made it
    // removes it with its own step.
    EXPECT_TRUE(keyExists(HKEY_CURRENT_USER, kBase + L"\\new"));
    EXPECT_EQ(readDword(HKEY_CURRENT_USER, kNamed, nullptr), 7u) << "the earlier type and data";
    EXPECT_FALSE(readValue(HKEY_CURRENT_USER, kUnnamed, nullptr).has_value());
    EXPECT_EQ(valueNames(HKEY_CURRENT_USER, kUnnamed), std::vector<std::wstring>{L"other"});
}

TEST(RegistryChanges, KeepLeavesWhatWasWrittenAndReportsTheFirstFailure) {
    RegistrySandbox sandbox;
    RegistryChanges changes(RegistryChanges::AtFailure::keep);
    std::vector<int> undone;
    EXPECT_EQ(writeThenFail(changes, undone), kChildMustBeVolatile);

    EXPECT_TRUE(undone.empty());
    EXPECT_EQ(readString(HKEY_CURRENT_USER, kNew, nullptr), L"a");
    EXPECT_EQ(readString(HKEY_CURRENT_USER, kNamed, nullptr), L"b");
    EXPECT_EQ(readString(HKEY_CURRENT_USER, kUnnamed, nullptr), L"c");
}

TEST(RegistryChanges, NothingIsUndoneWithoutAFailure) {
    RegistrySandbox sandbox;
    RegistryChanges changes(RegistryChanges::AtFailure::undo);
    bool undone = false;
    EXPECT_EQ(changes.setString(HKEY_CURRENT_USER, kNew.c_str(), 0, L"name", L"a"), ERROR_SUCCESS);
    changes.remember([&undone] { undone = true; });
    EXPECT_EQ(changes.noteRemoval(ERROR_FILE_NOT_FOUND), ERROR_SUCCESS);
    EXPECT_EQ(changes.noteRemoval(ERROR_PATH_NOT_FOUND), ERROR_SUCCESS);
    EXPECT_EQ(changes.finish(), ERROR_SUCCESS);
    EXPECT_FALSE(undone);
    EXPECT_EQ(readString(HKEY_CURRENT_USER, kNew, L"name"), L"a");
}

TEST(RegistryChanges, AValueThatCannotBeSetIsAFailure) {
    // A registry link key holds no value but its link: the key opens (an
    // empty subkey names the key itself, not what it links to), the write is
    // refused. It stands for a key whose rights let the user open it but not
    // set its values (ERROR_ACCESS_DENIED on Windows, where Wine enforces no
    // rights).
    for (const auto atFailure : {RegistryChanges::AtFailure::keep, RegistryChanges::AtFailure::undo}) {
        RegistrySandbox sandbox;
        vontara::ScopedRegKey link;
        ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, L"Link", 0, nullptr, REG_OPTION_VOLATILE | REG_OPTION_CREATE_LINK,
                                  KEY_READ | DELETE, nullptr, link.receive(), nullptr),
                  ERROR_SUCCESS);
        {
            const RootStandIn standIn(sandbox, HKEY_CURRENT_USER, link.get());
            RegistryChanges changes(atFailure);
            EXPECT_EQ(changes.setString(HKEY_CURRENT_USER, L"", 0, nullptr, L"text"), ERROR_ACCESS_DENIED);
            EXPECT_TRUE(changes.failed());
            EXPECT_EQ(changes.finish(), ERROR_ACCESS_DENIED);
        }
        // A link is removed through its own handle, unless the undo took it
        // already as a key that the failed change reported created.
        const LONG removed = RegDeleteKeyW(link.get(), L"");
        EXPECT_TRUE(removed == ERROR_SUCCESS || removed == ERROR_KEY_DELETED) << removed;
    }
}

TEST(RemoveKey, TakesAKeyUnlessItHoldsWhatItKeeps) {
    const struct {
        const char* what;
        bool subkey;
        bool value;
        KeepKey keep;
        bool stays;
    } cases[] = {
        {"empty, kept with content", false, false, KeepKey::withContent, false},
        {"empty, kept with subkeys", false, false, KeepKey::withSubkeys, false},
        {"a value, kept with content", false, true, KeepKey::withContent, true},
        {"a value, kept with subkeys", false, true, KeepKey::withSubkeys, false},
        {"a subkey, kept with content", true, false, KeepKey::withContent, true},
        {"a subkey, kept with subkeys", true, false, KeepKey::withSubkeys, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RegistrySandbox sandbox;
        createKey(HKEY_CURRENT_USER, kBase);
        if (c.subkey) createKey(HKEY_CURRENT_USER, kBase + L"\\sub");
        if (c.value) writeDword(HKEY_CURRENT_USER, kBase, L"v", 1);
        EXPECT_EQ(vontara::removeKey(HKEY_CURRENT_USER, kBase.c_str(), 0, c.keep), ERROR_SUCCESS);
        EXPECT_EQ(keyExists(HKEY_CURRENT_USER, kBase), c.stays);
    }
}

TEST(RemoveKey, AMissingKeyIsNoFailureAnUnreachableOneIs) {
    RegistrySandbox sandbox;
    EXPECT_EQ(vontara::removeKey(HKEY_CURRENT_USER, kBase.c_str(), 0, KeepKey::withContent), ERROR_SUCCESS);
    EXPECT_EQ(vontara::removeKey(HKEY_CURRENT_USER, (kBase + L"\\a\\b").c_str(), 0, KeepKey::withContent),
              ERROR_SUCCESS);
    // Below a key deleted under an open handle every call fails, as under
    // one whose rights refuse the user on Windows.
    const vontara::ScopedRegKey gone = openDeletedKey();
    EXPECT_EQ(vontara::removeKey(gone.get(), L"", 0, KeepKey::withContent), ERROR_KEY_DELETED);
    EXPECT_EQ(vontara::removeKey(gone.get(), L"sub", 0, KeepKey::withContent), ERROR_KEY_DELETED);
}

}  // namespace
