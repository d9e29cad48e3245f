#include "installer/FileIdentity.h"

#include <climits>
#include <cstring>

#include "common/PathText.h"
#include "common/ScopedWin.h"

namespace {

// FILE_ID_INFO and its class of GetFileInformationByHandleEx, Windows 8 and
// later, which the headers declare only for programs that require Windows 8.
struct FileIdInformation {
    ULONGLONG VolumeSerialNumber;
    FILE_ID_128 FileId;
};
constexpr auto kFileIdInfo = static_cast<FILE_INFO_BY_HANDLE_CLASS>(18);

// The path by which the system reaches the open file, as
// GetFinalPathNameByHandleW gives it: "\\?\C:\...", or "\\?\UNC\..." for a
// share; a volume without a drive letter has no such form, and its volume
// name, "\\?\Volume{...}\...", serves. Each form opens again as it is.
std::optional<std::wstring> finalPathOf(HANDLE file) {
    for (const DWORD volumeForm : {DWORD{VOLUME_NAME_DOS}, DWORD{VOLUME_NAME_GUID}}) {
        std::wstring path(MAX_PATH, L'\0');
        // Too small a buffer: the call gives the size it needs, terminator
        // included; the path may have grown meanwhile, hence a second try.
        for (int attempt = 0; attempt < 3; ++attempt) {
            const DWORD length = GetFinalPathNameByHandleW(file, path.data(), static_cast<DWORD>(path.size()),
                                                           FILE_NAME_NORMALIZED | volumeForm);
            if (length == 0) break;
            if (length < path.size()) {
                path.resize(length);
                return path;
            }
            path.resize(length);
        }
    }
    return std::nullopt;
}

}  // namespace

std::optional<FileIdentity> identityOf(HANDLE file, FileInformationQuery query) {
    FileIdentity identity;
    // Windows 7 has the call but not the class, and a file system may give
    // no such identifier: then the call fails, and the file index serves.
    FileIdInformation wide = {};
    if (query(file, kFileIdInfo, &wide, sizeof wide)) {
        // The serial number's low half is what GetFileInformationByHandle
        // reports of the same volume.
        identity.volume = static_cast<std::uint32_t>(wide.VolumeSerialNumber);
        std::memcpy(&identity.idLow, wide.FileId.Identifier, sizeof identity.idLow);
        std::memcpy(&identity.idHigh, wide.FileId.Identifier + sizeof identity.idLow, sizeof identity.idHigh);
        return identity;
    }
    BY_HANDLE_FILE_INFORMATION information = {};
    if (!GetFileInformationByHandle(file, &information)) return std::nullopt;
    identity.volume = information.dwVolumeSerialNumber;
    identity.idLow = (static_cast<std::uint64_t>(information.nFileIndexHigh) << 32) | information.nFileIndexLow;
    return identity;
}

std::optional<FileIdentity> identityOf(HANDLE file) { return identityOf(file, GetFileInformationByHandleEx); }

std::optional<FileIdentity> identityOfPath(const std::wstring& path) {
    // FILE_FLAG_BACKUP_SEMANTICS opens folders as well as files; reading the
    // attributes is all the handle is for, so it shares everything.
    const vontara::ScopedHandle handle(CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                                   OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!handle) return std::nullopt;
    return identityOf(handle.get());
}

std::optional<FileIdentity> folderIdentityOf(HANDLE file) {
    const std::optional<std::wstring> path = finalPathOf(file);
    if (!path) return std::nullopt;
    const size_t slash = vontara::lastSeparatorOf(*path);
    if (slash == std::wstring::npos) return std::nullopt;
    // The backslash stays: "\\?\C:" would be the volume, "\\?\C:\" is its root folder.
    return identityOfPath(path->substr(0, slash + 1));
}

bool isRedirectingFolder(const std::wstring& path) {
    WIN32_FIND_DATAW data;
    if (!vontara::ScopedFindHandle(FindFirstFileW(path.c_str(), &data))) return false;
    // Other reparse points (a cloud file's placeholder) keep their place.
    return (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 && IsReparseTagNameSurrogate(data.dwReserved0);
}

bool sameFileName(std::wstring_view a, std::wstring_view b) {
    if (a.size() > INT_MAX || b.size() > INT_MAX) return false;
    return CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(), static_cast<int>(b.size()), TRUE) ==
           CSTR_EQUAL;
}
