#include "tests/support/FileContents.h"

#include <windows.h>

#include <vector>

#include "common/ScopedWin.h"

namespace testing_support {

std::optional<std::string> readWholeFile(const std::wstring& path) {
    const vontara::ScopedHandle file(
        CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    if (!file) return std::nullopt;
    std::string bytes;
    char chunk[65536];
    DWORD read = 0;
    while (ReadFile(file.get(), chunk, sizeof chunk, &read, nullptr) && read > 0) bytes.append(chunk, read);
    return bytes;
}

bool writeWholeFile(const std::wstring& path, const std::string& bytes) {
    const vontara::ScopedHandle file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    DWORD written = 0;
    return file && WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
           written == bytes.size();
}

std::wstring currentDirectory() {
    // Asked first for the length, so that a deep directory is not cut.
    const DWORD length = GetCurrentDirectoryW(0, nullptr);
    if (length == 0) return std::wstring();
    std::vector<wchar_t> buffer(length, L'\0');
    const DWORD written = GetCurrentDirectoryW(length, buffer.data());
    if (written == 0 || written >= length) return std::wstring();
    return std::wstring(buffer.data(), written);
}

std::vector<std::wstring> namesIn(const std::wstring& folder) {
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW data;
    const vontara::ScopedFindHandle find(FindFirstFileW((folder + L"\\*").c_str(), &data));
    if (!find) return names;
    do {
        const std::wstring name = data.cFileName;
        if (name != L"." && name != L"..") names.push_back(name);
    } while (FindNextFileW(find.get(), &data));
    return names;
}

}  // namespace testing_support
