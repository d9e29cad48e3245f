// How the file system itself tells files and folders apart: by what a handle
// reaches, not by how its path is spelled (an 8.3 alias, other letter case),
// and by its own case rule for names.
#pragma once

#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// A file or folder as the volume knows it: the volume's serial number and
// the file's 128-bit identifier on it, which together name one file while it
// exists. The 64-bit file index is not enough: on ReFS two files can share
// it. Where the system has no 128-bit identifier (before Windows 8, or a
// file system that gives none), the index stands in its low half; NTFS's
// identifier is its index so widened, so identities read either way agree.
struct FileIdentity {
    std::uint32_t volume = 0;  // the low 32 bits: what both ways report
    std::uint64_t idLow = 0;
    std::uint64_t idHigh = 0;

    friend bool operator==(const FileIdentity& a, const FileIdentity& b) {
        return a.volume == b.volume && a.idLow == b.idLow && a.idHigh == b.idHigh;
    }
    friend bool operator!=(const FileIdentity& a, const FileIdentity& b) { return !(a == b); }
};

// What an open handle reaches; nothing when the system does not say.
std::optional<FileIdentity> identityOf(HANDLE file);

// The same, with the call that reads FileIdInfo given in place of
// GetFileInformationByHandleEx: a stand-in for a system without it.
using FileInformationQuery = BOOL(WINAPI*)(HANDLE, FILE_INFO_BY_HANDLE_CLASS, LPVOID, DWORD);
std::optional<FileIdentity> identityOf(HANDLE file, FileInformationQuery query);

// What the path reaches, file or folder (links followed); nothing when it
// cannot be opened, for example because it does not exist.
std::optional<FileIdentity> identityOfPath(const std::wstring& path);

// The folder that the open file lies in now: the one its final path names
// (links followed, 8.3 names expanded), opened and identified; nothing when
// the system does not say. (Wine's final path is the one the file was opened
// by even after its folder moved, and none for a path over 259 units.)
std::optional<FileIdentity> folderIdentityOf(HANDLE file);

// Whether the folder at path is a junction, a symbolic link or a mount
// point: a name that leads somewhere else.
bool isRedirectingFolder(const std::wstring& path);

// Whether the file system takes the two names for the same file: the
// platform's ordinal comparison without case, which folds far more than A-Z
// (é and É).
bool sameFileName(std::wstring_view a, std::wstring_view b);
