// The snapshot of keys that belong to others, in a registry sandbox (one
// registry view): a kept key is put back exactly as it was across a call that
// changes it, unless it belongs to the library that the call registers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/RegistrySandbox.h"
#include "hook/registration/RegistrySnapshot.h"
#include "tests/hook/registration_tree.h"

namespace {

using namespace testing_support;
using Lines = std::vector<std::wstring>;

constexpr GUID kOurLibrary = {0x6B207D90, 0x4C7A, 0x43C5, {0x86, 0x3C, 0xAC, 0x11, 0x02, 0x09, 0xD7, 0x45}};
const std::wstring kOurLibraryText = L"{6B207D90-4C7A-43C5-863C-AC110209D745}";
const std::wstring kForeignLibraryText = L"{EAB22AC0-30C1-11CF-A7EB-0000C05BAE0B}";
const std::wstring kInterface = L"Interface\\{34A715A0-6587-11D0-924A-0020AFC7AC4D}";

// An Interface key as a type library writes it, owned by `library`.
void writeInterfaceKey(const std::wstring& library) {
    writeString(HKEY_CLASSES_ROOT, kInterface, L"", L"DWebBrowserEvents2");
    writeString(HKEY_CLASSES_ROOT, kInterface + L"\\ProxyStubClsid32", L"", L"{00020420-0000-0000-C000-000000000046}");
    writeString(HKEY_CLASSES_ROOT, kInterface + L"\\TypeLib", L"", library);
    writeString(HKEY_CLASSES_ROOT, kInterface + L"\\TypeLib", L"Version", L"1.1");
    writeDword(HKEY_CLASSES_ROOT, kInterface, L"Flags", 4);
}

// What a registration call does to the key: it takes the key over.
void takeOver() {
    deleteTree(HKEY_CLASSES_ROOT, kInterface);
    writeString(HKEY_CLASSES_ROOT, kInterface, L"", L"ours");
    writeString(HKEY_CLASSES_ROOT, kInterface + L"\\TypeLib", L"", kOurLibraryText);
}

class RegistrySnapshot : public ::testing::Test {
protected:
    RegistrySandbox sandbox;
};

TEST_F(RegistrySnapshot, AForeignKeyIsPutBackWhole) {
    writeInterfaceKey(kForeignLibraryText);
    const Lines before = registryTree(HKEY_CLASSES_ROOT, kInterface);
    ASSERT_EQ(before.size(), 7u);
    for (const GUID* unlessOwnedBy : {&kOurLibrary, static_cast<const GUID*>(nullptr)}) {
        {
            const InterfaceKeyKeeper keeper(kInterface.c_str(), unlessOwnedBy);
            takeOver();
        }
        EXPECT_EQ(registryTree(HKEY_CLASSES_ROOT, kInterface), before);
    }
}

TEST_F(RegistrySnapshot, AKeyDeletedByTheCallComesBack) {
    writeInterfaceKey(kForeignLibraryText);
    const Lines before = registryTree(HKEY_CLASSES_ROOT, kInterface);
    {
        const InterfaceKeyKeeper keeper(kInterface.c_str(), &kOurLibrary);
        deleteTree(HKEY_CLASSES_ROOT, kInterface);
    }
    EXPECT_EQ(registryTree(HKEY_CLASSES_ROOT, kInterface), before);
}

// Ours, it is the call's to change; without an owner to spare it is kept too.
TEST_F(RegistrySnapshot, AKeyOfTheGivenLibraryIsLeftToTheCall) {
    writeInterfaceKey(kOurLibraryText);
    const Lines before = registryTree(HKEY_CLASSES_ROOT, kInterface);
    {
        const InterfaceKeyKeeper keeper(kInterface.c_str(), &kOurLibrary);
        deleteTree(HKEY_CLASSES_ROOT, kInterface);
    }
    EXPECT_FALSE(keyExists(HKEY_CLASSES_ROOT, kInterface));
    writeInterfaceKey(kOurLibraryText);
    {
        const InterfaceKeyKeeper keeper(kInterface.c_str(), nullptr);
        deleteTree(HKEY_CLASSES_ROOT, kInterface);
    }
    EXPECT_EQ(registryTree(HKEY_CLASSES_ROOT, kInterface), before);
}

// Only a key that existed is kept: one that the call makes stays.
TEST_F(RegistrySnapshot, AKeyThatWasMissingIsNotMade) {
    {
        const InterfaceKeyKeeper keeper(kInterface.c_str(), &kOurLibrary);
        EXPECT_FALSE(keyExists(HKEY_CLASSES_ROOT, kInterface));
    }
    EXPECT_FALSE(keyExists(HKEY_CLASSES_ROOT, kInterface));
    {
        const InterfaceKeyKeeper keeper(kInterface.c_str(), &kOurLibrary);
        takeOver();
    }
    EXPECT_EQ(readString(HKEY_CLASSES_ROOT, kInterface, L""), L"ours");
}

// putBack tells whether the key is as it was: put back, or never changed,
// it is; where only volatile keys can be made below Interface (error 1021,
// standing in for a key the caller may not write: Wine enforces no access
// rights) a key that the call removed cannot come back.
TEST_F(RegistrySnapshot, PutBackReportsAKeyThatCannotComeBack) {
    const struct {
        const char* label;
        bool volatileParent;
        bool removedByTheCall;
        LONG result;
    } cases[] = {
        {"unchanged", true, false, ERROR_SUCCESS},
        {"put back", false, true, ERROR_SUCCESS},
        {"cannot be made again", true, true, kChildMustBeVolatile},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        RegistrySandbox sandbox;
        if (c.volatileParent) {
            createVolatileKey(HKEY_CLASSES_ROOT, L"Interface");
            createVolatileKey(HKEY_CLASSES_ROOT, kInterface);
        }
        writeString(HKEY_CLASSES_ROOT, kInterface, L"", L"DWebBrowserEvents2");
        writeDword(HKEY_CLASSES_ROOT, kInterface, L"Flags", 4);
        const Lines before = registryTree(HKEY_CLASSES_ROOT, kInterface);
        InterfaceKeyKeeper keeper(kInterface.c_str(), &kOurLibrary);
        if (c.removedByTheCall) deleteTree(HKEY_CLASSES_ROOT, kInterface);
        EXPECT_EQ(keeper.putBack(), c.result);
        EXPECT_EQ(registryTree(HKEY_CLASSES_ROOT, kInterface) == before, c.result == ERROR_SUCCESS);
        // Once only: nothing is left to put back.
        EXPECT_EQ(keeper.putBack(), ERROR_SUCCESS);
    }
}

}  // namespace
