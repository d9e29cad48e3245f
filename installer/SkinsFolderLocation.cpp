#include "installer/SkinsFolderLocation.h"

#include <windows.h>
#include <shlwapi.h>

#include <string>
#include <string_view>

#include "common/ExceptionBoundary.h"
#include "common/ModulePath.h"
#include "common/PathText.h"
#include "common/TextLimit.h"
#include "common/VontaraClient.h"
#include "installer/InstallerState.h"

namespace {

using vontara::kMaxTextLength;

// A drive path ("C:\...") or a UNC path ("\\server\share..."): the only
// client folders that do not depend on the current drive or directory.
bool isAbsoluteFolder(std::wstring_view path) {
    const auto isLetter = [](wchar_t c) { return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z'); };
    if (path.size() >= 3 && isLetter(path[0]) && path[1] == L':' && vontara::isPathSeparator(path[2])) return true;
    if (path.size() < 5 || path[0] != L'\\' || path[1] != L'\\') return false;
    const size_t shareStart = path.find(L'\\', 2);
    return shareStart != std::wstring_view::npos && shareStart > 2 && shareStart + 1 < path.size() &&
           path[shareStart + 1] != L'\\';
}

}  // namespace

void locateSkinsFolder() {
    installerState.targetFolder = vontara::resultOrFailure(std::wstring(), [] {
        // One spare unit keeps a value stored without its terminator ended.
        wchar_t folder[kMaxTextLength + 2] = {};
        DWORD size = (kMaxTextLength + 1) * sizeof(wchar_t);
        const LSTATUS read =
            SHGetValueW(HKEY_CURRENT_USER, vontara::kClientKey, vontara::kInstallPathValue, nullptr, folder, &size);
        // A value cut to what fits would name another folder: no skins folder then.
        if (read == ERROR_MORE_DATA) return std::wstring();

        std::wstring target;
        if (read == ERROR_SUCCESS && isAbsoluteFolder(folder)) {
            target = folder;
        } else {
            // Missing, empty or relative (which would follow the current drive and directory).
            // A program path that was cut could name another folder: none then, as above.
            if (vontara::getModulePath(nullptr, target) != ERROR_SUCCESS) return std::wstring();
            const size_t slash = vontara::lastSeparatorOf(target);
            if (slash != std::wstring::npos) target.resize(slash);
        }
        // Nothing is cut: a folder over the path limit makes extraction fail instead.
        target += L"\\";
        target += vontara::kSkinsFolderName;
        target += L"\\";
        return target;
    });
    if (!installerState.targetFolder.empty()) SetCurrentDirectoryW(installerState.targetFolder.c_str());
}
