// A fresh folder for one test, removed with everything in it afterwards.
#pragma once

#include <string>

namespace testing_support {

class ScratchFolder {
public:
    // Below the prefix's temporary folder, or below parent when given (a path
    // that ends with a backslash); name parts with blanks or other characters
    // are allowed.
    explicit ScratchFolder(const std::wstring& hint = L"scratch", const std::wstring& parent = std::wstring());
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::wstring& path() const { return path_; }
    std::wstring operator/(const std::wstring& relative) const { return path_ + L"\\" + relative; }

private:
    std::wstring path_;
};

void removeTree(const std::wstring& path);
bool fileExists(const std::wstring& path);
bool folderExists(const std::wstring& path);
// The short (8.3) name that the volume gives the last part of an existing
// path: another name of the same file or folder (the long name itself where
// the volume makes no short names; empty when the path does not exist).
std::wstring shortNameOf(const std::wstring& path);
// The short name that a file of this name gets as the first in a new folder,
// as an entry gets it in a new skin folder.
std::wstring shortNameOfNewFile(const std::wstring& name);
std::string readFileBytes(const std::wstring& path);
void writeFileBytes(const std::wstring& path, const std::string& bytes);

}  // namespace testing_support
