// The command-line tail, the run mode it selects and the quote stripping.
#include <gtest/gtest.h>

#include "installer/CommandLine.h"

namespace {

struct TailCase {
    const wchar_t* commandLine;
    const wchar_t* tail;
};

TEST(CommandLineTail, SkipsTheProgramNameAndLeadingBlanks) {
    const TailCase cases[] = {
        {L"skin.exe", L""},
        {L"skin.exe    ", L""},
        {L"skin.exe \t\r\n ", L""},
        {L"skin.exe /install", L"/install"},
        {L"skin.exe   /install ", L"/install "},
        {L"\"C:\\Program Files\\Vontara\\skin.exe\" \"C:\\a b.sks\"", L"\"C:\\a b.sks\""},
        {L"\"C:\\Program Files\\Vontara\\skin.exe\"", L""},
        {L"C:\\Pro\"gram Fi\"les\\skin.exe x", L"x"},  // quotes toggle anywhere in the name
        {L"\"unterminated quote x", L""},
        {L"skin.exe\tC:\\x.sks", L"C:\\x.sks"},
        {L"", L""},
    };
    for (const TailCase& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(std::wstring(c.commandLine)));
        EXPECT_EQ(commandLineTail(c.commandLine), c.tail);
    }
}

struct ModeCase {
    const wchar_t* tail;
    RunMode mode;
};

TEST(ChooseRunMode, OptionWordsMatchTheWholeTailInAnyCase) {
    const ModeCase cases[] = {
        {L"", RunMode::Usage},
        {L"/install", RunMode::RegisterAssociation},
        {L"/INSTALL", RunMode::RegisterAssociation},
        {L"/InstallSilent", RunMode::RegisterAssociation},
        {L"/uninstall", RunMode::RemoveAssociation},
        {L"/UNINSTALLSILENT", RunMode::RemoveAssociation},
        {L"/install ", RunMode::InstallPackage},
        {L"/install x", RunMode::InstallPackage},
        {L" /install", RunMode::InstallPackage},
        {L"install", RunMode::InstallPackage},
        {L"/\u0130nstall", RunMode::InstallPackage},  // only A to Z fold
        {L"C:\\skins\\blue.sks", RunMode::InstallPackage},
    };
    for (const ModeCase& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(std::wstring(c.tail)));
        EXPECT_EQ(chooseRunMode(c.tail), c.mode);
    }
}

struct StripCase {
    const wchar_t* tail;
    const wchar_t* path;
};

TEST(StripPackagePathQuotes, Cases) {
    const StripCase cases[] = {
        {L"\"C:\\Skins\\a b.sks\" /x", L"C:\\Skins\\a b.sks"},
        {L"C:\\Skins\\a b.sks", L"C:\\Skins\\a b.sks"},
        {L"C:\\Skins\\a b.sks ", L"C:\\Skins\\a b.sks "},
        {L"C:\\x\"y.sks", L"C:\\x"},
        {L"\"\"", L""},
        {L"\"", L""},
        {L"\"C:\\unterminated.sks", L"C:\\unterminated.sks"},
        {L"", L""},
    };
    for (const StripCase& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(std::wstring(c.tail)));
        EXPECT_EQ(stripPackagePathQuotes(c.tail), c.path);
    }
}

}  // namespace
