#include "bridge/HostRegistration.h"

#include <string>

#include "bridge/HostManifests.h"
#include "common/ScopedWin.h"
#include "common/TextConversion.h"

namespace bridge {

const HostKey kHostKeys[4] = {
    {L"Software\\Google\\Chrome\\NativeMessagingHosts\\vontara.kemra_bridge", false},
    {L"Software\\Chromium\\NativeMessagingHosts\\vontara.kemra_bridge", false},
    {L"Software\\Microsoft\\Edge\\NativeMessagingHosts\\vontara.kemra_bridge", false},
    {L"Software\\Mozilla\\NativeMessagingHosts\\vontara.kemra_bridge", true},
};

namespace {

std::wstring folderOf(const std::wstring& path) {
    const size_t separator = path.find_last_of(L"\\/");
    return separator == std::wstring::npos ? std::wstring() : path.substr(0, separator + 1);
}

DWORD writeFile(const std::wstring& path, const std::string& bytes) {
    vontara::ScopedHandle file(
        CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return GetLastError();
    DWORD written = 0;
    if (!WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr)) {
        return GetLastError();
    }
    return written == bytes.size() ? ERROR_SUCCESS : ERROR_WRITE_FAULT;
}

DWORD setDefaultValue(const wchar_t* keyPath, const std::wstring& text) {
    vontara::ScopedRegKey key;
    LONG result = RegCreateKeyExW(HKEY_CURRENT_USER, keyPath, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_SET_VALUE,
                                  nullptr, key.receive(), nullptr);
    if (result != ERROR_SUCCESS) return static_cast<DWORD>(result);
    result = RegSetValueExW(key.get(), nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                            static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
    return static_cast<DWORD>(result);
}

bool isAbsence(DWORD result) { return result == ERROR_FILE_NOT_FOUND || result == ERROR_PATH_NOT_FOUND; }

}  // namespace

std::wstring chromiumManifestPath(const std::wstring& hostPath) {
    return folderOf(hostPath) + L"vontara.kemra_bridge-chromium.json";
}

std::wstring firefoxManifestPath(const std::wstring& hostPath) {
    return folderOf(hostPath) + L"vontara.kemra_bridge-firefox.json";
}

DWORD installHost(const std::wstring& hostPath) {
    // A path with an unpaired surrogate would reach the manifest as U+FFFD
    // and name another file.
    const std::string pathUtf8 = vontara::utf8FromWide(hostPath);
    const auto back = vontara::wideFromCodePage(CP_UTF8, pathUtf8);
    if (hostPath.empty() || !back || *back != hostPath) return ERROR_NO_UNICODE_TRANSLATION;

    DWORD result = writeFile(chromiumManifestPath(hostPath), chromiumHostManifest(pathUtf8));
    if (result == ERROR_SUCCESS) result = writeFile(firefoxManifestPath(hostPath), firefoxHostManifest(pathUtf8));
    for (const HostKey& key : kHostKeys) {
        if (result != ERROR_SUCCESS) break;
        result = setDefaultValue(key.path, key.firefox ? firefoxManifestPath(hostPath) : chromiumManifestPath(hostPath));
    }
    if (result != ERROR_SUCCESS) uninstallHost(hostPath);
    return result;
}

DWORD uninstallHost(const std::wstring& hostPath) {
    DWORD first = ERROR_SUCCESS;
    const auto note = [&first](DWORD result) {
        if (first == ERROR_SUCCESS && result != ERROR_SUCCESS && !isAbsence(result)) first = result;
    };
    for (const HostKey& key : kHostKeys) note(static_cast<DWORD>(RegDeleteKeyW(HKEY_CURRENT_USER, key.path)));
    for (const std::wstring& path : {chromiumManifestPath(hostPath), firefoxManifestPath(hostPath)}) {
        note(DeleteFileW(path.c_str()) ? ERROR_SUCCESS : GetLastError());
    }
    return first;
}

}  // namespace bridge
