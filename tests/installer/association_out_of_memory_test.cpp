// The .sks association when memory runs out: this program's operator new
// throws while a test asks it to, so the association's texts cannot be made.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdlib>
#include <new>

#include "installer/SkinFileAssociation.h"
#include "tests/installer/association_keys.h"
#include "tests/support/RegistrySandbox.h"

namespace {

bool allocationsFail = false;

// Allocations fail from construction to destruction.
class NoMemory {
public:
    NoMemory() { allocationsFail = true; }
    NoMemory(const NoMemory&) = delete;
    NoMemory& operator=(const NoMemory&) = delete;
    ~NoMemory() { allocationsFail = false; }
};

}  // namespace

// The one replaceable allocation function the others call; operator delete
// stays the library's, which frees what malloc gave.
void* operator new(std::size_t size) {
    if (!allocationsFail) {
        if (void* memory = std::malloc(size != 0 ? size : 1)) return memory;
    }
    throw std::bad_alloc();
}

namespace {

using namespace testing_support;
using namespace association_keys;

TEST(SkinFileAssociationWithoutMemory, RegistrationFailsWithItsCodeAndWritesNothing) {
    RegistrySandbox sandbox;
    int result = ERROR_SUCCESS;
    {
        const NoMemory noMemory;
        result = registerSkinFileAssociation();
    }
    EXPECT_EQ(result, ERROR_NOT_ENOUGH_MEMORY);
    EXPECT_FALSE(keyExists(HKEY_CURRENT_USER, kExtension));
    EXPECT_FALSE(keyExists(HKEY_CURRENT_USER, kProgId));
}

TEST(SkinFileAssociationWithoutMemory, RemovalNeedsNoMemory) {
    RegistrySandbox sandbox;
    ASSERT_EQ(registerSkinFileAssociation(), ERROR_SUCCESS);
    int result = -1;
    {
        const NoMemory noMemory;
        result = removeSkinFileAssociation();
    }
    EXPECT_EQ(result, ERROR_SUCCESS);
    EXPECT_FALSE(keyExists(HKEY_CURRENT_USER, kExtension));
    EXPECT_FALSE(keyExists(HKEY_CURRENT_USER, kProgId));
}

}  // namespace
