// Paths as text: the separators and the split into folder and last component.
#include <gtest/gtest.h>

#include <string_view>

#include "common/PathText.h"

namespace {

TEST(PathText, SplitsAtTheLastSeparatorOfEitherKind) {
    const struct {
        std::wstring_view path;
        std::wstring_view folder;
        std::wstring_view name;
    } cases[] = {
        {L"", L"", L""},
        {L"a.zip", L"", L"a.zip"},
        {L"C:\\d\\a.zip", L"C:\\d\\", L"a.zip"},
        {L"/home/u/a.zip", L"/home/u/", L"a.zip"},
        {L"a/b\\c.zip", L"a/b\\", L"c.zip"},
        {L"a\\b/c.zip", L"a\\b/", L"c.zip"},
        {L"folder\\", L"folder\\", L""},
        {L"\\", L"\\", L""},
        {L"C:a.zip", L"", L"C:a.zip"},  // a drive-relative name is no folder of ours
        {L"a#1.zip", L"", L"a#1.zip"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(std::wstring(c.path)));
        EXPECT_EQ(vontara::folderPartOf(c.path), c.folder);
        EXPECT_EQ(vontara::lastComponentOf(c.path), c.name);
        EXPECT_EQ(std::wstring(vontara::folderPartOf(c.path)) + std::wstring(vontara::lastComponentOf(c.path)), c.path);
    }
}

TEST(PathText, BytesSplitAsWideTextDoes) {
    EXPECT_EQ(vontara::lastComponentOf(std::string_view("skin/x\\a.png")), "a.png");
    EXPECT_EQ(vontara::folderPartOf(std::string_view("skin/x\\a.png")), "skin/x\\");
    EXPECT_EQ(vontara::lastSeparatorOf(std::string_view("abc")), std::string_view::npos);
}

TEST(PathText, TrailingSeparatorsGo) {
    EXPECT_EQ(vontara::withoutTrailingSeparators(L"C:\\a\\/\\"), L"C:\\a");
    EXPECT_EQ(vontara::withoutTrailingSeparators(L"\\\\"), L"");
    EXPECT_EQ(vontara::withoutTrailingSeparators(L"a"), L"a");
    EXPECT_TRUE(vontara::isPathSeparator(L'/'));
    EXPECT_TRUE(vontara::isPathSeparator('\\'));
    EXPECT_FALSE(vontara::isPathSeparator(L':'));
}

}  // namespace
