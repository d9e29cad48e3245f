#include "tests/support/ScratchFolder.h"

#include <windows.h>

#include <gtest/gtest.h>

#include "tests/support/FileContents.h"

namespace testing_support {

ScratchFolder::ScratchFolder(const std::wstring& hint, const std::wstring& parent) {
    static LONG counter = 0;
    wchar_t temp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, temp);
    path_ = (parent.empty() ? std::wstring(temp) : parent) + L"vontara-" + std::to_wstring(GetCurrentProcessId()) +
            L"-" + std::to_wstring(InterlockedIncrement(&counter)) + L"-" + hint;
    removeTree(path_);
    EXPECT_TRUE(CreateDirectoryW(path_.c_str(), nullptr)) << "cannot create the scratch folder";
}

ScratchFolder::~ScratchFolder() { removeTree(path_); }

void removeTree(const std::wstring& path) {
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW((path + L"\\*").c_str(), &data);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            const std::wstring name = data.cFileName;
            if (name == L"." || name == L"..") continue;
            const std::wstring child = path + L"\\" + name;
            if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                removeTree(child);
            } else {
                SetFileAttributesW(child.c_str(), FILE_ATTRIBUTE_NORMAL);
                DeleteFileW(child.c_str());
            }
        } while (FindNextFileW(find, &data));
        FindClose(find);
    }
    RemoveDirectoryW(path.c_str());
}

bool fileExists(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool folderExists(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::wstring shortNameOf(const std::wstring& path) {
    wchar_t shortPath[MAX_PATH] = {};
    const DWORD length = GetShortPathNameW(path.c_str(), shortPath, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return std::wstring();
    const std::wstring full(shortPath, length);
    return full.substr(full.rfind(L'\\') + 1);
}

std::wstring shortNameOfNewFile(const std::wstring& name) {
    const ScratchFolder folder(L"names");
    writeFileBytes(folder / name, "");
    return shortNameOf(folder / name);
}

std::string readFileBytes(const std::wstring& path) { return readWholeFile(path).value_or(std::string()); }

void writeFileBytes(const std::wstring& path, const std::string& bytes) {
    ASSERT_TRUE(writeWholeFile(path, bytes)) << "cannot write a test file";
}

}  // namespace testing_support
