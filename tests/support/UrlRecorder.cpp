#include "tests/support/UrlRecorder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cwchar>

#include "tests/support/ProcessRunner.h"
#include "tests/support/RegistrySandbox.h"
#include "common/TextConversion.h"
#include "tests/support/WindowDriver.h"

namespace testing_support {

namespace {

std::wstring fromUtf8(const std::string& bytes) {
    return vontara::wideFromCodePage(CP_UTF8, bytes).value_or(std::wstring());
}

// A record's fields are the text, the number of wide arguments, those
// arguments, then the ANSI ones.
std::vector<std::wstring> argumentsOf(const std::vector<std::wstring>& fields, bool ansi) {
    if (fields.size() < 2) return {};
    const size_t count = std::min<size_t>(std::wcstoul(fields[1].c_str(), nullptr, 10), fields.size() - 2);
    const auto wideBegin = fields.begin() + 2;
    const auto wideEnd = wideBegin + static_cast<std::ptrdiff_t>(count);
    return ansi ? std::vector<std::wstring>(wideEnd, fields.end()) : std::vector<std::wstring>(wideBegin, wideEnd);
}

// The root of the system drive.
std::wstring systemDriveRoot() {
    wchar_t windows[MAX_PATH] = {};
    GetWindowsDirectoryW(windows, MAX_PATH);
    return std::wstring(windows, 3);
}

}  // namespace

UrlRecorder::UrlRecorder(HKEY root, const std::wstring& classesPath)
    : root_(root),
      schemeKey_(classesPath.empty() ? L"lumbrel" : classesPath + L"\\lumbrel"),
      folder_(L"url-recorder", systemDriveRoot()),
      outputPath_(folder_ / L"received.txt") {
    const std::wstring program = folder_ / L"r.exe";
    EXPECT_TRUE(CopyFileW(testPath(L"url_recorder.exe").c_str(), program.c_str(), TRUE)) << "cannot copy the recorder";
    const std::wstring command = testing_support::quoted(program) + L" \"%1\"";
    writeString(root_, schemeKey_, L"", L"URL:lumbrel");
    writeString(root_, schemeKey_, L"URL Protocol", L"");
    writeString(root_, schemeKey_ + L"\\shell\\open\\command", L"", command);
}

UrlRecorder::~UrlRecorder() {
    deleteTree(root_, schemeKey_);
    // A handler that is still running holds its program: the folder goes once
    // it has ended, so that no late record is left behind.
    waitUntil(
        [this] {
            removeTree(folder_.path());
            return !folderExists(folder_.path());
        },
        5000);
}

std::vector<std::vector<std::wstring>> UrlRecorder::records() const {
    std::vector<std::vector<std::wstring>> lines;
    // The recorder writes each line in one go while it holds the file alone;
    // a file that cannot be opened is being written.
    const std::wstring all = fromUtf8(readFileBytes(outputPath_));
    std::vector<std::wstring> fields(1);
    for (size_t i = 0; i < all.size(); ++i) {
        const wchar_t c = all[i];
        if (c == L'\n') {
            lines.push_back(fields);
            fields.assign(1, std::wstring());
        } else if (c == L'\t') {
            fields.emplace_back();
        } else if (c == L'\\' && i + 1 < all.size()) {
            const wchar_t next = all[++i];
            fields.back() += next == L't' ? L'\t' : next == L'r' ? L'\r' : next == L'n' ? L'\n' : next;
        } else {
            fields.back() += c;
        }
    }
    return lines;
}

std::vector<std::wstring> UrlRecorder::received() const {
    std::vector<std::wstring> texts;
    for (const std::vector<std::wstring>& fields : records()) texts.push_back(fields.front());
    return texts;
}

std::vector<std::vector<std::wstring>> UrlRecorder::receivedArguments() const {
    std::vector<std::vector<std::wstring>> arguments;
    for (const std::vector<std::wstring>& fields : records()) arguments.push_back(argumentsOf(fields, false));
    return arguments;
}

std::vector<std::vector<std::wstring>> UrlRecorder::receivedAnsiArguments() const {
    std::vector<std::vector<std::wstring>> arguments;
    for (const std::vector<std::wstring>& fields : records()) arguments.push_back(argumentsOf(fields, true));
    return arguments;
}

bool UrlRecorder::waitForCount(size_t count, DWORD timeoutMs) const {
    return waitUntil([&] { return received().size() >= count; }, timeoutMs);
}

std::vector<std::wstring> UrlRecorder::settle(size_t count, DWORD graceMs) const {
    waitForCount(count);
    Sleep(graceMs);
    return received();
}

MarkerProgram::MarkerProgram(const std::wstring& parent) : folder_(L"marker", parent) {
    EXPECT_TRUE(CopyFileW(testPath(L"url_recorder.exe").c_str(), (folder_ / L"payload.exe").c_str(), TRUE))
        << "cannot copy the marker";
    writeFileBytes(folder_ / L"doc.zip", "a download that is no program");
}

bool MarkerProgram::ran() const { return fileExists(folder_ / L"received.txt"); }

namespace {

// More ".." than any folder of the prefix is deep: every climb ends at the root.
const size_t kClimbs = 24;

std::vector<std::wstring> climbsTo(const std::wstring& folderFromRoot) {
    std::wstring forward = folderFromRoot;
    std::replace(forward.begin(), forward.end(), L'\\', L'/');
    std::wstring up, upBack;
    for (size_t i = 0; i < kClimbs; ++i) {
        up += L"../";
        upBack += L"..\\";
    }
    return {
        L"http://h/x.zip?/" + up + forward + L"/payload", L"http://h/x.zip?/" + up + forward + L"/payload.exe",
        L"http://h/x.zip#/" + up + forward + L"/payload", L"x:" + upBack + folderFromRoot + L"\\payload",
        L"http://h/x.zip?/" + up + forward + L"/doc.zip",
    };
}

}  // namespace

std::vector<std::wstring> linksToward(const MarkerProgram& marker) {
    // The folder without its drive ("users/..."): the same climb leads there
    // from any folder of that drive.
    return climbsTo(marker.folder().substr(3));
}

std::vector<std::wstring> linksTowardNothing() { return climbsTo(L"no-such-folder\\anywhere"); }

}  // namespace testing_support
