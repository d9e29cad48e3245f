// The script executor against a registry sandbox: both directions, the
// keywords, protected names, the undo pass of a failed block and the root
// key mapping.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hook/registration/Registrar.h"
#include "tests/support/RegistrySandbox.h"
#include "common/RegistryKey.h"
#include "tests/hook/registration_tree.h"

namespace {

using namespace registrar;
using namespace testing_support;
using Lines = std::vector<std::wstring>;

// Expands, rewrites and parses a script's text, then runs it, as the module
// does with its script resources; a syntax error touches no key.
HRESULT processScript(const std::wstring& text, const std::vector<Replacement>& replacements, bool perUser,
                      Direction direction, const RootKeys& roots = RootKeys{}) {
    Script script;
    const Result result = prepareScript(text, replacements, perUser, script);
    if (result != kOk) return result;
    return runScript(script, direction, roots, perUser);
}

// Runs a script machine-wide with MODULE as the one replacement, so %MODULE% becomes C:\Hook.dll,
// while a name such as %UNKNOWN% has nothing to stand for and fails in prepareScript.
HRESULT run(const wchar_t* text, Direction direction, const RootKeys& roots = RootKeys{}) {
    return processScript(text, {{L"MODULE", L"C:\\Hook.dll"}}, false, direction, roots);
}

class Registrar : public ::testing::Test {
protected:
    // GoogleTest builds the fixture anew for each test, so each starts with its own sandbox. The
    // tests compare whole trees and therefore count on roots that hold nothing but what they put
    // there.
    RegistrySandbox sandbox;
};

TEST_F(Registrar, RegisterWritesKeysDefaultsAndTypedValues) {
    ASSERT_EQ(run(L"HKCR\r\n{\r\n\tA = s '%MODULE%'\r\n\t{\r\n\t\tval Text = s 'x y'\r\n\t\tVal Number = d "
                  L"34\r\n\t\tB\r\n\t}\r\n\tVal Top = d 4294967295\r\n}\r\nHKCU\r\n{\r\n\tC\r\n}\r\n",
                  Direction::Register),
              S_OK);
    // In a tree line the key's path comes before the @ and the value's name after it. Top has an
    // empty path because it sits on the root itself. Number is listed ahead of Text although the
    // script sets Text first.
    EXPECT_EQ(registryTree(HKEY_CLASSES_ROOT), (Lines{L" @Top = d:4294967295", L"A", L"A @ = s:C:\\Hook.dll",
                                                      L"A @Number = d:34", L"A @Text = s:x y", L"A\\B"}));
    EXPECT_EQ(registryTree(HKEY_CURRENT_USER), (Lines{L"C"}));
}

TEST_F(Registrar, RegisterKeepsWhatPlainKeysAlreadyHold) {
    writeString(HKEY_CLASSES_ROOT, L"A", L"", L"old default");
    writeString(HKEY_CLASSES_ROOT, L"A", L"Other", L"kept");
    createKey(HKEY_CLASSES_ROOT, L"A\\Foreign");
    ASSERT_EQ(run(L"HKCR { A { B } }", Direction::Register), S_OK);
    EXPECT_EQ(registryTree(HKEY_CLASSES_ROOT),
              (Lines{L"A", L"A @ = s:old default", L"A @Other = s:kept", L"A\\B", L"A\\Foreign"}));
    // A default value in the script overwrites, and so does a named one.
    ASSERT_EQ(run(L"HKCR { A = s 'new' { Val Other = d 1 } }", Direction::Register), S_OK);
    EXPECT_EQ(readString(HKEY_CLASSES_ROOT, L"A", L""), L"new");
    EXPECT_EQ(readDword(HKEY_CLASSES_ROOT, L"A", L"Other"), 1u);
}

TEST_F(Registrar, ForceRemoveRebuildsTheKeyButSparesProtectedNames) {
    // A is an ordinary name, while clsid and Software are protected. The script writes clsid in
    // lower case although the key is created as CLSID, so the protection must not depend on case.
    const wchar_t* script = L"HKCR { ForceRemove A = s 'a' { B } ForceRemove clsid { C } ForceRemove Software }";
    for (const wchar_t* stray : {L"A\\Stray\\Deep", L"CLSID\\Stray", L"Software\\Stray"}) {
        createKey(HKEY_CLASSES_ROOT, stray);
    }
    writeString(HKEY_CLASSES_ROOT, L"A", L"Old", L"value");
    ASSERT_EQ(run(script, Direction::Register), S_OK);
    // A loses Stray, Deep and the value Old and comes back with its listed content. The protected
    // keys keep their Stray and still receive what is listed, as C below CLSID shows.
    EXPECT_EQ(registryTree(HKEY_CLASSES_ROOT), (Lines{L"A", L"A @ = s:a", L"A\\B", L"CLSID", L"CLSID\\C",
                                                      L"CLSID\\Stray", L"Software", L"Software\\Stray"}));
}

TEST_F(Registrar, UnregisterDeletesWhatTheScriptListsBottomUp) {
    const wchar_t* script =
        L"HKCR { NoRemove Parent { ForceRemove A = s 'a' { B { Val V = s 'v' } Val W = d 2 } C } D }";
    ASSERT_EQ(run(script, Direction::Register), S_OK);
    writeString(HKEY_CLASSES_ROOT, L"Parent\\C", L"Unlisted", L"a value does not keep a key");
    createKey(HKEY_CLASSES_ROOT, L"D\\Foreign");
    writeString(HKEY_CLASSES_ROOT, L"D", L"Unlisted", L"kept with its key");

    ASSERT_EQ(run(script, Direction::Unregister), S_OK);
    // A goes with B, V and W, and C goes despite its unlisted value. D stays for the subkey
    // Foreign and so keeps its value too, while Parent, empty by then, stays only because it is
    // NoRemove.
    EXPECT_EQ(registryTree(HKEY_CLASSES_ROOT),
              (Lines{L"D", L"D @Unlisted = s:kept with its key", L"D\\Foreign", L"Parent"}));
}

TEST_F(Registrar, UnregisterKeepsKeysWithForeignSubkeysAndTheirListedValuesGo) {
    const wchar_t* script = L"HKCR { A { Val V = s 'v' B } }";
    ASSERT_EQ(run(script, Direction::Register), S_OK);
    createKey(HKEY_CLASSES_ROOT, L"A\\Foreign");
    ASSERT_EQ(run(script, Direction::Unregister), S_OK);
    EXPECT_EQ(registryTree(HKEY_CLASSES_ROOT), (Lines{L"A", L"A\\Foreign"}));
}

TEST_F(Registrar, UnregisterWithNothingThereTouchesNothing) {
    createKey(HKEY_CLASSES_ROOT, L"Unrelated\\Key");
    createKey(HKEY_CLASSES_ROOT, L"A");  // present, but its listed value and subkeys are not
    // Missing is absent, so nothing below it can be there either; neither that nor the absent Gone
    // and B counts as an error. Without NoRemove the empty A would be deleted.
    EXPECT_EQ(run(L"HKCR { Missing { Deeper { Val V = s 'v' } } NoRemove A { Val Gone = s 'x' B } }",
                  Direction::Unregister),
              S_OK);
    EXPECT_EQ(registryTree(HKEY_CLASSES_ROOT), (Lines{L"A", L"Unrelated", L"Unrelated\\Key"}));
}

TEST_F(Registrar, RootKeysComeFromTheMapping) {
    createKey(HKEY_CURRENT_USER, L"Elsewhere");
    vontara::RegistryKey elsewhere;
    ASSERT_EQ(elsewhere.open(HKEY_CURRENT_USER, L"Elsewhere", KEY_ALL_ACCESS), ERROR_SUCCESS);
    RootKeys roots;
    roots.classesRoot = elsewhere.get();
    roots.localMachine = elsewhere.get();
    ASSERT_EQ(run(L"HKEY_CLASSES_ROOT { A } HKLM { B }", Direction::Register, roots), S_OK);
    // Both mapped roots lead to the same key, so A and B end up side by side. The long root name
    // and the short one, HKEY_CLASSES_ROOT and HKLM, both go through the mapping.
    EXPECT_EQ(registryTree(HKEY_CURRENT_USER), (Lines{L"Elsewhere", L"Elsewhere\\A", L"Elsewhere\\B"}));
    EXPECT_TRUE(registryTree(HKEY_CLASSES_ROOT).empty());
    EXPECT_TRUE(registryTree(HKEY_LOCAL_MACHINE).empty());
}

TEST_F(Registrar, UnregisterStopsAtTheFirstError) {
    ASSERT_EQ(run(L"HKCR { A } HKCU { B }", Direction::Register), S_OK);
    RootKeys roots;
    roots.currentConfig = reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(0x1234));  // no such handle
    // Blocks run in script order in this direction as well: A is deleted, the HKCC block fails on
    // its handle and B is never reached. 0x80070006 is ERROR_INVALID_HANDLE, 6, as an HRESULT.
    EXPECT_EQ(run(L"HKCR { A } HKCC { X } HKCU { B }", Direction::Unregister, roots),
              static_cast<HRESULT>(0x80070006u));
    EXPECT_FALSE(keyExists(HKEY_CLASSES_ROOT, L"A"));
    EXPECT_TRUE(keyExists(HKEY_CURRENT_USER, L"B"));
}

TEST_F(Registrar, ASyntaxErrorWritesNothing) {
    // The backslash in B\C is the error, and it comes after a well-formed HKCR block. A must still
    // be absent afterwards, because the whole text is parsed before the first block runs.
    EXPECT_EQ(run(L"HKCR { A } HKCU { B\\C }", Direction::Register), DISP_E_EXCEPTION);
    EXPECT_EQ(run(L"HKCR { A = s '%UNKNOWN%' }", Direction::Register), DISP_E_EXCEPTION);
    EXPECT_TRUE(registryTree(HKEY_CLASSES_ROOT).empty());
    EXPECT_TRUE(registryTree(HKEY_CURRENT_USER).empty());
}

TEST_F(Registrar, AFailedBlockIsUndoneAndEndsRegistration) {
    // Keys below the volatile V cannot be created (error 1021).
    createVolatileKey(HKEY_CLASSES_ROOT, L"V");
    const wchar_t* script =
        L"HKCU { Before } HKCR { X = s 'x' { Y { Val N = d 1 } } NoRemove V { Z } W } HKCU { After }";
    // Before is written, then the HKCR block fails at Z. W and After are not reached, and the undo
    // covers the failed block alone, so Before stays.
    EXPECT_EQ(run(script, Direction::Register), kChildMustBeVolatileResult);
    // X and X\Y were written, then removed by the undo pass; V is NoRemove.
    EXPECT_EQ(registryTree(HKEY_CLASSES_ROOT), (Lines{L"V"}));
    EXPECT_EQ(registryTree(HKEY_CURRENT_USER), (Lines{L"Before"}));
}

// A value that the platform refuses ends its block like a key that cannot be
// made: the block is undone and the error returned. Windows and Wine alike
// refuse a value name beyond 16,383 characters.
TEST_F(Registrar, AValueThatCannotBeSetEndsItsBlock) {
    const std::wstring tooLong(16384, L'n');
    // One script has the long name on a string inside X, the other on a DWORD at the root, listed
    // after the keys X and Y, so that there is already something to undo.
    for (const std::wstring& script : {L"HKCU { Before } HKCR { X { Val " + tooLong + L" = s 'v' } } HKCU { After }",
                                       L"HKCU { Before } HKCR { X { Y } Val " + tooLong + L" = d 1 } HKCU { After }"}) {
        const HRESULT result = processScript(script, {}, false, Direction::Register);
        EXPECT_TRUE(FAILED(result)) << std::hex << result;
        EXPECT_EQ(HRESULT_FACILITY(result), FACILITY_WIN32) << std::hex << result;
        EXPECT_TRUE(registryTree(HKEY_CLASSES_ROOT).empty());
        EXPECT_EQ(registryTree(HKEY_CURRENT_USER), (Lines{L"Before"}));
        // Before outlives the failed run, so it is cleared here; otherwise the next round would
        // find it whether or not its own first block ran.
        deleteTree(HKEY_CURRENT_USER, L"Before");
    }
}

// Windows refuses a standard user the deletion of keys and values that an
// administrator wrote under HKLM (ERROR_ACCESS_DENIED); Wine enforces no
// registry access rights, so these deletions stand in for that refusal.
LONG keyDeniedBelowLocalMachine(RootKey root, HKEY parent, const wchar_t* name) {
    return root == RootKey::LocalMachine ? ERROR_ACCESS_DENIED : RootKeys::deleteKeyOfPlatform(root, parent, name);
}
LONG valueDeniedBelowLocalMachine(RootKey root, HKEY key, const wchar_t* name) {
    return root == RootKey::LocalMachine ? ERROR_ACCESS_DENIED : RootKeys::deleteValueOfPlatform(root, key, name);
}
LONG keyDeniedBelowCurrentUser(RootKey root, HKEY parent, const wchar_t* name) {
    return root == RootKey::CurrentUser ? ERROR_ACCESS_DENIED : RootKeys::deleteKeyOfPlatform(root, parent, name);
}

TEST_F(Registrar, PerUserUnregistrationLeavesTheMachineKeysItMayNotDelete) {
    const wchar_t* script = L"HKCU { A } HKLM { NoRemove Software { B { Val V = s 'v' } } } HKCU { C { Val W = d 1 } }";
    const struct {
        const char* label;
        LONG (*deleteKey)(RootKey, HKEY, const wchar_t*);
        bool perUser;
        HRESULT result;
        // The trees left after unregistration. With HKLM refused and perUser set, A and C go and
        // Software stays whole. Without perUser the run ends after A is gone, so C stays. A
        // refusal at A ends the run in its first block, so everything remains.
        Lines localMachine;
        Lines currentUser;
        // clang-format off
    } cases[] = {
        {"per user: left to its owner, the run goes on", keyDeniedBelowLocalMachine, true, S_OK,
         {L"Software", L"Software\\B", L"Software\\B @V = s:v"}, {}},
        {"machine-wide: the refusal ends the run", keyDeniedBelowLocalMachine, false,
         static_cast<HRESULT>(0x80070005u), {L"Software", L"Software\\B", L"Software\\B @V = s:v"},
         {L"C", L"C @W = d:1"}},
        {"per user: a refusal outside HKLM ends the run", keyDeniedBelowCurrentUser, true,
         static_cast<HRESULT>(0x80070005u), {L"Software", L"Software\\B", L"Software\\B @V = s:v"},
         {L"A", L"C", L"C @W = d:1"}},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Each case registers anew, machine-wide and with the default roots, so that only the
        // unregistration below depends on the case.
        ASSERT_EQ(processScript(script, {}, false, Direction::Register), S_OK);
        RootKeys roots;
        roots.deleteKey = c.deleteKey;
        roots.deleteValue = valueDeniedBelowLocalMachine;
        EXPECT_EQ(processScript(script, {}, c.perUser, Direction::Unregister, roots), c.result);
        EXPECT_EQ(registryTree(HKEY_LOCAL_MACHINE), c.localMachine);
        EXPECT_EQ(registryTree(HKEY_CURRENT_USER), c.currentUser);
        deleteTree(HKEY_LOCAL_MACHINE, L"Software");
        deleteTree(HKEY_CURRENT_USER, L"A");
        deleteTree(HKEY_CURRENT_USER, L"C");
    }
}

class VolatileLocalMachine : public ::testing::Test {
protected:
    // The option makes HKLM a volatile key, so a plain key cannot be created below it: Register
    // fails there with error 1021, while the other roots work as usual.
    RegistrySandbox sandbox{RegistrySandbox::Options{true}};
};

TEST_F(VolatileLocalMachine, AFailingHklmBlockLeavesTheBlocksBeforeIt) {
    // The HKCR block is complete when HKLM fails, so A stays: the undo reaches only the failing
    // block. The HKCU block comes after it and is not run.
    EXPECT_EQ(run(L"HKCR { A } HKLM { NoRemove Software { B } } HKCU { C }", Direction::Register),
              kChildMustBeVolatileResult);
    EXPECT_EQ(registryTree(HKEY_CLASSES_ROOT), (Lines{L"A"}));
    EXPECT_TRUE(registryTree(HKEY_LOCAL_MACHINE).empty());
    EXPECT_TRUE(registryTree(HKEY_CURRENT_USER).empty());
}

}  // namespace
