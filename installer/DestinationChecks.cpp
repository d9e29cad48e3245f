#include "installer/DestinationChecks.h"

#include <string_view>

#include "common/AsciiText.h"
#include "common/PathText.h"
#include "common/TextLimit.h"
#include "common/VontaraClient.h"

namespace {

using vontara::kMaxTextLength;

std::optional<std::wstring> fullPathOf(const std::wstring& path) {
    wchar_t full[kMaxTextLength + 1] = {};
    const DWORD length = GetFullPathNameW(path.c_str(), kMaxTextLength + 1, full, nullptr);
    if (length == 0 || length > kMaxTextLength) return std::nullopt;
    return std::wstring(full, length);
}

std::wstring withoutTrailingSeparators(const std::wstring& path) {
    return std::wstring(vontara::withoutTrailingSeparators(path));
}

}  // namespace

bool isInsideSkinsFolder(const std::wstring& skins, const std::wstring& folder) {
    const std::optional<std::wstring> full = fullPathOf(folder);
    const std::optional<std::wstring> fullSkins = fullPathOf(skins);
    if (!full || !fullSkins) return false;
    const std::wstring inner = withoutTrailingSeparators(*full);
    const std::wstring outer = withoutTrailingSeparators(*fullSkins) + L"\\";
    const std::wstring_view start = std::wstring_view(inner).substr(0, outer.size());
    if (inner.size() <= outer.size() || !vontara::equalsIgnoringAsciiCase(start, outer)) return false;
    return !vontara::equalsIgnoringAsciiCase(inner, outer + vontara::kLanguagesFolderName);
}

std::optional<SkinFolderPlace> skinFolderPlace(const std::wstring& skins, const std::wstring& name) {
    std::vector<FolderStep> steps;
    bool complete = true;
    for (size_t end = 0; end <= name.size(); ++end) {
        if (end < name.size() && !vontara::isPathSeparator(name[end])) continue;
        const std::wstring folder = skins + name.substr(0, end);
        const std::optional<FileIdentity> identity = identityOfPath(folder);
        if (!identity) {
            complete = false;
            break;
        }
        steps.push_back({*identity, isRedirectingFolder(folder)});
    }
    if (steps.empty() && !complete) return SkinFolderPlace::Inside;  // all of it is yet to be made
    const std::optional<FileIdentity> skinsIdentity = identityOfPath(skins);
    if (!skinsIdentity) return std::nullopt;
    const std::optional<FileIdentity> languages = identityOfPath(skins + vontara::kLanguagesFolderName);
    return placeOfSkinFolder(*skinsIdentity, languages, steps, complete);
}

bool liesInsideSkinsFolder(const std::wstring& skins, const std::wstring& name) {
    return skinFolderPlace(skins, name) == SkinFolderPlace::Inside;
}

bool fitsFreeSpace(const std::wstring& folder, const std::vector<std::uint64_t>& fileSizes) {
    std::wstring probe = folder;
    for (;;) {
        ULARGE_INTEGER available = {};
        if (GetDiskFreeSpaceExW(probe.c_str(), &available, nullptr, nullptr)) {
            // The cluster size is the volume's, asked of its root.
            wchar_t root[kMaxTextLength + 1] = {};
            DWORD sectorsPerCluster = 0, bytesPerSector = 0, freeClusters = 0, clusters = 0;
            if (!GetVolumePathNameW(probe.c_str(), root, kMaxTextLength + 1) ||
                !GetDiskFreeSpaceW(root, &sectorsPerCluster, &bytesPerSector, &freeClusters, &clusters)) {
                return false;
            }
            const std::uint64_t clusterBytes = std::uint64_t{sectorsPerCluster} * bytesPerSector;
            return leavesReserve(bytesOnVolume(fileSizes, clusterBytes), available.QuadPart);
        }
        probe = withoutTrailingSeparators(probe);
        const size_t slash = vontara::lastSeparatorOf(probe);
        if (slash == std::wstring::npos) return false;  // no volume found: nothing is written
        probe.resize(slash + 1);
    }
}

HeldFolder holdFolder(const std::wstring& folder) {
    HeldFolder held;
    held.handle.reset(CreateFileW(folder.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (held.handle) held.identity = identityOf(held.handle.get());
    return held;
}

bool holdsCheckedSkinFolder(const HeldFolder& held, const std::wstring& skins, const std::wstring& name) {
    return held.identity && liesInsideSkinsFolder(skins, name) && identityOfPath(skins + name) == held.identity;
}

bool liesInHeldFolder(HANDLE file, const HeldFolder& folder) {
    return folder.identity && folderIdentityOf(file) == folder.identity;
}

bool isFolder(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

std::wstring refusingFolder(std::wstring path) {
    while (!path.empty() && !isFolder(path)) {
        path = withoutTrailingSeparators(path);
        const size_t slash = vontara::lastSeparatorOf(path);
        if (slash == std::wstring::npos) break;
        path.resize(slash);
    }
    return withoutTrailingSeparators(path);
}
