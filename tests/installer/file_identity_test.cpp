// How the installer tells files apart: by the volume's serial number and the
// file's 128-bit identifier (GetFileInformationByHandleEx, FileIdInfo), or
// by the 64-bit file index where the system gives no such identifier. Wine
// gives it (the index widened, as NTFS does); a stand-in of the call plays a
// system without it (Windows 7) and a file system whose identifiers differ
// only beyond the index's 64 bits (ReFS).
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "common/ScopedWin.h"
#include "installer/FileIdentity.h"
#include "tests/support/ScratchFolder.h"

namespace {

using namespace testing_support;

vontara::ScopedHandle openForIdentity(const std::wstring& path) {
    return vontara::ScopedHandle(CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                             OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
}

// Windows 7: GetFileInformationByHandleEx knows no FileIdInfo.
BOOL WINAPI withoutFileIdInfo(HANDLE, FILE_INFO_BY_HANDLE_CLASS, LPVOID, DWORD) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
}

// FILE_ID_INFO as the call writes it.
struct FileIdInformation {
    ULONGLONG VolumeSerialNumber;
    BYTE FileId[16];
};
static_assert(sizeof(FileIdInformation) == 24, "the platform's layout");

// The identifier each handle is given by chosenFileIdInfo.
struct ChosenIdentifier {
    HANDLE file;
    FileIdInformation information;
};
std::vector<ChosenIdentifier> chosenIdentifiers;

BOOL WINAPI chosenFileIdInfo(HANDLE file, FILE_INFO_BY_HANDLE_CLASS kind, LPVOID buffer, DWORD size) {
    if (kind != static_cast<FILE_INFO_BY_HANDLE_CLASS>(18) || size < sizeof(FileIdInformation)) return FALSE;
    for (const ChosenIdentifier& chosen : chosenIdentifiers) {
        if (chosen.file != file) continue;
        std::memcpy(buffer, &chosen.information, sizeof chosen.information);
        return TRUE;
    }
    return FALSE;
}

class FileIdentityTest : public ::testing::Test {
protected:
    ScratchFolder folder{L"identity"};
    const std::wstring file = folder / L"a long file name.txt";
    const std::wstring other = folder / L"another long name.txt";

    void SetUp() override {
        writeFileBytes(file, "a");
        writeFileBytes(other, "b");
    }
};

// With FileIdInfo and without it, a file is itself under another name and
// not its neighbour or its folder; and both ways agree on the same file.
TEST_F(FileIdentityTest, TellsFilesApartEitherWay) {
    const std::wstring alias = folder / shortNameOf(file);
    ASSERT_NE(alias, file) << "Wine makes 8.3 names";
    const struct {
        const char* what;
        FileInformationQuery query;
    } ways[] = {
        {"with FileIdInfo", GetFileInformationByHandleEx},
        {"without it", withoutFileIdInfo},
    };
    std::vector<FileIdentity> identities;
    for (const auto& way : ways) {
        SCOPED_TRACE(way.what);
        const auto identityOfFile = [&way](const std::wstring& path) {
            const vontara::ScopedHandle handle = openForIdentity(path);
            return handle ? identityOf(handle.get(), way.query) : std::nullopt;
        };
        const std::optional<FileIdentity> identity = identityOfFile(file);
        ASSERT_TRUE(identity);
        EXPECT_EQ(identityOfFile(alias), identity) << "its short name";
        EXPECT_NE(identityOfFile(other), identity) << "another file";
        EXPECT_NE(identityOfFile(folder.path()), identity) << "its folder";
        identities.push_back(*identity);
    }
    EXPECT_EQ(identities[0], identities[1]) << "read either way";
    EXPECT_EQ(identityOfPath(file), identities[0]) << "the system's own way is the first";
}

// Where FileIdInfo answers, its identifier decides, all 128 bits of it,
// whatever the file index says: two files can share an index on ReFS.
TEST_F(FileIdentityTest, TheWideIdentifierDecides) {
    const vontara::ScopedHandle first = openForIdentity(file);
    const vontara::ScopedHandle second = openForIdentity(other);
    ASSERT_TRUE(first);
    ASSERT_TRUE(second);
    const FileIdInformation base = {0x1122334455667788ull, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}};
    const struct {
        const char* what;
        int changedByte;  // of the second file's identifier, or -1: the same as the first's
        bool same;
    } cases[] = {
        {"the same identifier", -1, true},
        {"identifiers that differ in the low half", 0, false},
        {"identifiers that differ beyond the index's 64 bits", 15, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FileIdInformation changed = base;
        if (c.changedByte >= 0) changed.FileId[c.changedByte] ^= 0x80;
        chosenIdentifiers = {{first.get(), base}, {second.get(), changed}};
        const std::optional<FileIdentity> a = identityOf(first.get(), chosenFileIdInfo);
        const std::optional<FileIdentity> b = identityOf(second.get(), chosenFileIdInfo);
        ASSERT_TRUE(a);
        ASSERT_TRUE(b);
        EXPECT_EQ(*a == *b, c.same);
        EXPECT_EQ(*a != *b, !c.same);
        EXPECT_EQ(a->volume, 0x55667788u) << "the serial number's low half";
    }
    chosenIdentifiers.clear();
}

// The folder an open file lies in, read through its handle, whatever name
// opened it: its folder's 8.3 alias, other letter case; and at the path
// limit, where the final path ("\\\\?\\" and 259 units) outgrows a buffer of
// MAX_PATH units.
TEST_F(FileIdentityTest, TellsTheFolderAFileLiesIn) {
    const std::wstring sub = folder / L"a folder with a long name";
    ASSERT_TRUE(CreateDirectoryW(sub.c_str(), nullptr));
    writeFileBytes(sub + L"\\inner.txt", "i");
    // A folder longer than CreateDirectoryW takes without the prefix.
    const std::wstring atLimit = L"\\\\?\\" + folder / std::wstring(259 - folder.path().size() - 7, L'l');
    ASSERT_TRUE(CreateDirectoryW(atLimit.c_str(), nullptr));
    writeFileBytes(atLimit + L"\\x.txt", "x");
    ASSERT_EQ((atLimit + L"\\x.txt").size(), std::size_t{4 + 259});

    const std::optional<FileIdentity> top = identityOfPath(folder.path());
    const std::optional<FileIdentity> inSub = identityOfPath(sub);
    const std::optional<FileIdentity> limitFolder = identityOfPath(atLimit);
    ASSERT_TRUE(top);
    ASSERT_TRUE(inSub);
    ASSERT_TRUE(limitFolder);
    const struct {
        const char* what;
        std::wstring opened;
        std::optional<FileIdentity> folder;
    } cases[] = {
        {"a file by its name", file, top},
        {"a file by its short name", folder / shortNameOf(file), top},
        {"a file through its folder's short name", folder / shortNameOf(sub) + L"\\inner.txt", inSub},
        {"a file in other letter case", folder / L"A LONG FILE NAME.TXT", top},
        {"a folder: the one it lies in", sub, top},
        {"a file at the path limit", atLimit + L"\\x.txt", limitFolder},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const vontara::ScopedHandle handle = openForIdentity(c.opened);
        ASSERT_TRUE(handle);
        EXPECT_EQ(folderIdentityOf(handle.get()), c.folder);
    }
    const vontara::ScopedHandle inner = openForIdentity(sub + L"\\inner.txt");
    EXPECT_NE(folderIdentityOf(inner.get()), top) << "not its folder's folder";
}

// Folders and files that are no links, and names that lead nowhere. (Wine
// shows no link as a reparse point: links themselves are for the extraction
// tests' seam.)
TEST_F(FileIdentityTest, PlainFoldersAndFilesDoNotRedirect) {
    EXPECT_FALSE(isRedirectingFolder(folder.path()));
    EXPECT_FALSE(isRedirectingFolder(file));
    EXPECT_FALSE(isRedirectingFolder(folder / L"missing"));
    EXPECT_FALSE(isRedirectingFolder(folder / L"*"));
}

}  // namespace
