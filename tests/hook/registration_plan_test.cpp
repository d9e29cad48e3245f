// What unregistering one of up to four registrations of the hook (machine or
// user, 32-bit or 64-bit) removes and leaves to the others, and how a DLL
// file's bitness is told, from plain values.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "hook/registration/ImageBitness.h"
#include "hook/registration/PerViewKeys.h"
#include "hook/registration/UnregistrationPlan.h"
#include "tests/support/FileContents.h"
#include "tests/support/ProcessRunner.h"

namespace {

using namespace registrar;

// Registrations as seen from a DLL being removed: scope, whether of the other
// bitness, whether the context-menu entry names its file.
constexpr RemainingRegistration kUserSame{true, false, false};
// Same and Other are relative to the DLL being removed, not fixed widths: when a 32-bit DLL goes,
// kMachineOther is the machine's 64-bit one, and the reverse.
constexpr RemainingRegistration kMachineSame{false, false, false};
constexpr RemainingRegistration kUserOther{true, true, false};
constexpr RemainingRegistration kMachineOther{false, true, false};

RemainingRegistration named(RemainingRegistration registration) {
    registration.namedByMenu = true;
    return registration;
}

// The groups are bits joined into one mask. Only a DLL that leaves no other registration behind
// removes all four; as soon as one remains, at least kCommonKeys stay.
constexpr unsigned kEverything = kClassKeys | kScopeSharedKeys | kMachineViewKeys | kCommonKeys;

struct PlanCase {
    const char* label;
    bool perUser;  // the scope of the DLL removed
    std::vector<RemainingRegistration> remaining;
    bool oneLibraryForBothScopes;
    // expected
    unsigned removedKeys;
    bool rewriteScopeShared;
    MenuEntry menu;
    // Index into remaining: in the row with all four registrations, 2 picks kUserSame. Rows with
    // Keep or Remove carry 0 here, which the loop does not compare.
    std::size_t menuTarget;  // with Repoint
    // False in one row only: both scopes share the library and a registration of the same bitness
    // remains, so unregistering it would take it from that one.
    bool unregisterTypeLibrary;
    bool removeAppId;
};

std::string describe(const UnregistrationPlan& plan) {
    return "removed " + std::to_string(plan.removedKeys) + ", rewrite " + std::to_string(plan.rewriteScopeShared) +
           ", menu " + std::to_string(static_cast<int>(plan.menu)) + " to " + std::to_string(plan.menuTarget) +
           ", type library " + std::to_string(plan.unregisterTypeLibrary) + ", keep interfaces " +
           std::to_string(plan.keepSharedInterfaceKeys) + ", AppID " + std::to_string(plan.removeAppId);
}

// How the rows come about: kClassKeys go in each one. kMachineViewKeys go unless the same bitness
// remains in either scope, kScopeSharedKeys unless the other bitness remains in the same scope,
// and kCommonKeys only if nothing remains. For a machine-wide DLL with kMachineOther left, that
// gives kClassKeys | kMachineViewKeys. The menu is kept if it names a remaining DLL, otherwise
// re-pointed to one, and removed when none is left.
TEST(UnregistrationPlan, LeavesEachRemainingRegistrationItsKeys) {
    // clang-format off
    const PlanCase cases[] = {
        {"alone: everything goes", false, {}, false, kEverything, false, MenuEntry::Remove, 0, true, true},
        {"alone per user: everything goes", true, {}, false, kEverything, false, MenuEntry::Remove, 0, true, true},
        // The same file registered machine-wide and per user.
        {"user 32 of machine 32: the helper-object key and the menu stay", true, {named(kMachineSame)}, false,
         kClassKeys | kScopeSharedKeys, false, MenuEntry::Keep, 0, true, true},
        {"machine 32 of user 32: the helper-object key and the menu stay", false, {named(kUserSame)}, false,
         kClassKeys | kScopeSharedKeys, false, MenuEntry::Keep, 0, true, true},
        {"user 32 of machine 32, one library for both: it stays", true, {named(kMachineSame)}, true,
         kClassKeys | kScopeSharedKeys, false, MenuEntry::Keep, 0, false, true},
        {"machine 32 of user 32 in another file: the menu re-pointed", false, {kUserSame}, false,
         kClassKeys | kScopeSharedKeys, false, MenuEntry::Repoint, 0, true, true},
        {"machine 32 of user 64: the menu re-pointed, this view's helper-object key goes", false, {kUserOther},
         false, kClassKeys | kScopeSharedKeys | kMachineViewKeys, false, MenuEntry::Repoint, 0, true, true},
        {"user 64 of machine 32 named by the menu: it stays", true, {named(kMachineOther)}, false,
         kClassKeys | kScopeSharedKeys | kMachineViewKeys, false, MenuEntry::Keep, 0, true, true},
        {"one library for both scopes matters only for the same bitness", false, {kUserOther}, true,
         kClassKeys | kScopeSharedKeys | kMachineViewKeys, false, MenuEntry::Repoint, 0, true, true},
        {"machine 32 of machine 64: the scope's shared keys stay", false, {kMachineOther}, false,
         kClassKeys | kMachineViewKeys, true, MenuEntry::Repoint, 0, true, false},
        {"user 32 of user 64: the scope's shared keys stay", true, {kUserOther}, false,
         kClassKeys | kMachineViewKeys, true, MenuEntry::Repoint, 0, true, false},
        // Precedence for the menu: the same bitness first, then the machine's.
        {"of all four, the same bitness's DLL of the other scope", false, {kMachineOther, kUserOther, kUserSame},
         false, kClassKeys, true, MenuEntry::Repoint, 2, true, false},
        {"of two other-bitness DLLs, the machine's", false, {kUserOther, kMachineOther}, false,
         kClassKeys | kMachineViewKeys, true, MenuEntry::Repoint, 1, true, false},
        {"per user, of two other-bitness DLLs, the machine's", true, {kUserOther, kMachineOther}, false,
         kClassKeys | kMachineViewKeys, true, MenuEntry::Repoint, 1, true, false},
        {"a menu that names any remaining DLL stays", false, {kUserSame, named(kUserOther), kMachineOther}, false,
         kClassKeys, true, MenuEntry::Keep, 0, true, false},
    };
    // clang-format on
    for (const PlanCase& c : cases) {
        const UnregistrationPlan plan = planUnregistration(c.perUser, c.remaining, c.oneLibraryForBothScopes);
        SCOPED_TRACE(std::string(c.label) + ": " + describe(plan));
        EXPECT_EQ(plan.removedKeys, c.removedKeys);
        EXPECT_EQ(plan.rewriteScopeShared, c.rewriteScopeShared);
        EXPECT_EQ(plan.menu, c.menu);
        if (c.menu == MenuEntry::Repoint) {
            EXPECT_EQ(plan.menuTarget, c.menuTarget);
        }
        EXPECT_EQ(plan.unregisterTypeLibrary, c.unregisterTypeLibrary);
        // The interface keys stay exactly when the AppID does: with the scope's other bitness.
        EXPECT_EQ(plan.keepSharedInterfaceKeys, !c.removeAppId);
        EXPECT_EQ(plan.removeAppId, c.removeAppId);
    }
}

// The first bytes of an image: "MZ", the offset of the NT headers at 0x3C,
// there "PE\0\0", the 20-byte file header and the optional header's magic.
std::string imageHead(std::uint32_t ntHeaders, std::uint16_t magic, std::size_t size) {
    std::string head(size, '\0');
    auto put = [&](std::size_t at, std::uint32_t value, std::size_t bytes) {
        // Bytes past the end are dropped, which is how the table cuts an image short: with a size
        // of 0x80 + 25, the magic at 0x80 + 24 gets its first byte only.
        for (std::size_t i = 0; i < bytes && at + i < head.size(); ++i) {
            head[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
        }
    };
    put(0, 'M' | ('Z' << 8), 2);
    put(0x3C, ntHeaders, 4);
    // Four bytes are written for a two-letter value, so the signature's two zero bytes come from
    // the value's upper half.
    put(ntHeaders, 'P' | ('E' << 8), 4);
    // The magic follows the 4 bytes of the signature and the 20 of the file header, hence 24.
    put(ntHeaders + 24, magic, 2);
    return head;
}

TEST(ImageBitness, ReadsTheOptionalHeadersMagicWithinTheBytesGiven) {
    // An empty optional is expected when the bitness cannot be told; false is no fallback for
    // that, as it means 32-bit. With the headers at 0x80 the magic fills bytes 152 and 153, so a
    // head of 154 bytes is just enough and one of 153 is not.
    const struct {
        const char* label;
        std::string head;
        std::optional<bool> sixtyFourBit;
    } cases[] = {
        {"PE32", imageHead(0x80, 0x10B, 0x200), false},
        {"PE32+", imageHead(0x80, 0x20B, 0x200), true},
        {"the magic as the last two bytes", imageHead(0x80, 0x20B, 0x80 + 26), true},
        {"one byte short of the magic", imageHead(0x80, 0x20B, 0x80 + 25), std::nullopt},
        {"a ROM image's magic", imageHead(0x80, 0x107, 0x200), std::nullopt},
        {"headers beyond the bytes", imageHead(0x1000, 0x10B, 0x200), std::nullopt},
        {"headers at the largest offset", imageHead(0xFFFFFFFF, 0x10B, 0x200), std::nullopt},
        {"too short for the offset", std::string("MZ", 2), std::nullopt},
        {"nothing", std::string(), std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(imageIsSixtyFourBit(c.head), c.sixtyFourBit) << c.label;
    }
    // From here on, heads that would be accepted are damaged in one byte, so only the signature
    // can be the reason for refusing them.
    std::string noDosSignature = imageHead(0x80, 0x10B, 0x200);
    noDosSignature[0] = 'N';
    EXPECT_EQ(imageIsSixtyFourBit(noDosSignature), std::nullopt);
    std::string noPeSignature = imageHead(0x80, 0x10B, 0x200);
    // 0x82 is the third byte of the signature at 0x80, the first zero after PE, so comparing the
    // two letters alone would not be enough.
    noPeSignature[0x82] = 'X';
    EXPECT_EQ(imageIsSixtyFourBit(noPeSignature), std::nullopt);
}

TEST(ImageBitness, TellsTheBuiltDllsBitness) {
    const std::optional<std::string> file =
        testing_support::readWholeFile(testing_support::binPath(testing_support::kHookDllName));
    ASSERT_TRUE(file.has_value());
    // The file must be longer than kImageHeadSize, so that the cut below leaves bytes off and
    // shows that the head alone is enough for the DLL as built.
    ASSERT_GT(file->size(), kImageHeadSize);
    // The DLL is expected to have the test program's own bitness, taken from its pointer size. An
    // empty optional equals neither true nor false, so a head that cannot be read fails here too.
    EXPECT_EQ(imageIsSixtyFourBit(std::string_view(*file).substr(0, kImageHeadSize)), sizeof(void*) == 8);
}

}  // namespace
