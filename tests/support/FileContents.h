// Whole files and the current directory, for test programs and their helper
// programs alike: plain results, no test framework.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace testing_support {

// The file's bytes; nothing when it cannot be opened for reading.
std::optional<std::string> readWholeFile(const std::wstring& path);

// Creates or replaces the file with exactly these bytes; whether all were written.
bool writeWholeFile(const std::wstring& path, const std::string& bytes);

// The process's current directory as the system reports it (a drive's root
// ends with a backslash, other folders do not).
std::wstring currentDirectory();

// The names in a folder, "." and ".." left out; none when it cannot be listed.
std::vector<std::wstring> namesIn(const std::wstring& folder);

}  // namespace testing_support
