// The opening rule: the narrow path only when it names the same file, the
// short form, the wide path, and relative paths made absolute.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "tests/support/FileContents.h"
#include "installer/InstallerState.h"
#include "installer/PackageInspection.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/ZipFixture.h"

namespace {

using namespace testing_support;

// U+0141 keeps 0x41, "A", when narrowed; the cp1252 prefix cannot write it.
const std::wstring kOutsideAnsi = L"\u0141";

std::wstring shortFormOf(const std::wstring& path) {
    wchar_t buffer[MAX_PATH] = {};
    const DWORD length = GetShortPathNameW(path.c_str(), buffer, MAX_PATH);
    return length > 0 && length < MAX_PATH ? std::wstring(buffer, length) : std::wstring();
}

class PackageOpening : public ::testing::Test {
protected:
    ScratchFolder folder{L"open"};

    void SetUp() override { resetInstallerState(); }
    void TearDown() override { resetInstallerState(); }

    // A package whose manifest names it, so that a test sees which file was opened.
    static void writePackage(const std::wstring& path, const std::string& name) {
        ASSERT_TRUE(writeZip(path, {{"manifest.xml", manifestXml("name=\"" + name + "\"")}, {"a.png", "x"}}));
    }

    static void expectOpens(const std::wstring& path, const wchar_t* name) {
        resetInstallerState();
        installerState.packagePath = path;
        EXPECT_EQ(countPackageEntries(), 2u);
        EXPECT_TRUE(inspectPackage());
        EXPECT_EQ(installerState.manifest.name, name);
    }
};

TEST_F(PackageOpening, NarrowedNameOfAnotherFileIsNeverOpened) {
    ASSERT_EQ(GetACP(), 1252u) << "the test prefix is expected to use the cp1252 ANSI code page";
    writePackage(folder / L"A.sks", "other file");
    writePackage(folder / (kOutsideAnsi + L".sks"), "the named file");
    expectOpens(folder / (kOutsideAnsi + L".sks"), L"the named file");
}

TEST_F(PackageOpening, ShortFormReplacesThePathAndServesLaterOpenings) {
    // Ten units that the short form ____~XXXX.SKS undercuts, so that it fits in place.
    const std::wstring path = folder / (std::wstring(10, kOutsideAnsi[0]) + L".sks");
    writePackage(path, "short");
    const std::wstring shortForm = shortFormOf(path);
    ASSERT_FALSE(shortForm.empty());
    ASSERT_LE(shortForm.size(), path.size());

    expectOpens(path, L"short");
    EXPECT_EQ(installerState.packagePath, shortForm);
    EXPECT_EQ(countPackageEntries(), 2u);
    EXPECT_EQ(installerState.packagePath, shortForm);
}

// Wine gives every file a short name; one longer than the path does not fit
// in place and so does not help, which leaves only the wide path.
TEST_F(PackageOpening, WidePathWhenTheShortFormDoesNotHelp) {
    const std::wstring shortFolder = shortFormOf(folder.path());
    ASSERT_FALSE(shortFolder.empty());
    const std::wstring path = shortFolder + L"\\" + kOutsideAnsi + L".sks";
    writePackage(shortFolder + L"\\A.sks", "other file");
    writePackage(path, "wide");
    ASSERT_GT(shortFormOf(path).size(), path.size()) << "the short form must not fit in place";

    expectOpens(path, L"wide");
    EXPECT_EQ(installerState.packagePath, path);
}

TEST_F(PackageOpening, AnsiCharactersOpenByTheirNarrowName) {
    ASSERT_EQ(GetACP(), 1252u);
    const std::wstring path = folder / L"\u00E9t\u00E9 \u00FC.sks";  // été ü
    writePackage(path, "narrow");
    expectOpens(path, L"narrow");
    EXPECT_EQ(installerState.packagePath, path) << "no short form needed";
}

TEST_F(PackageOpening, RelativePathBecomesAbsoluteAtTheFirstOpening) {
    writePackage(folder / L"skin.sks", "relative");
    const std::wstring previous = currentDirectory();
    ASSERT_TRUE(SetCurrentDirectoryW(folder.path().c_str()));
    resetInstallerState();
    installerState.packagePath = L"skin.sks";
    const std::uint32_t count = countPackageEntries();
    SetCurrentDirectoryW(previous.c_str());

    EXPECT_EQ(count, 2u);
    EXPECT_EQ(installerState.packagePath, folder / L"skin.sks");
    EXPECT_TRUE(inspectPackage()) << "opens from anywhere now";
}

TEST_F(PackageOpening, OpenPackageHandsOverAnOwnedArchive) {
    writePackage(folder / L"skin.sks", "owned");
    installerState.packagePath = folder / L"skin.sks";
    {
        const ScopedUnzFile package = openPackage();
        ASSERT_TRUE(package);
        unz_global_info global;
        ASSERT_EQ(unzGetGlobalInfo(package.get(), &global), UNZ_OK);
        EXPECT_EQ(global.number_entry, 2u);
    }
    // The archive is closed, the file stays held against writers and removal.
    EXPECT_FALSE(DeleteFileW((folder / L"skin.sks").c_str()));
    EXPECT_FALSE(writeZip(folder / L"skin.sks", {{"other.xml", "other"}}));
    {
        const ScopedUnzFile again = openPackage();
        ASSERT_TRUE(again) << "the held file opens again";
    }
    releasePackage();
    EXPECT_TRUE(DeleteFileW((folder / L"skin.sks").c_str()));

    installerState.packagePath = folder / L"missing.sks";
    EXPECT_FALSE(openPackage());
}

}  // namespace
