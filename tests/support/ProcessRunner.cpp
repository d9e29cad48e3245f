#include "tests/support/ProcessRunner.h"

#include <vector>

namespace testing_support {

namespace {

// Inside the Windows kit (its runner sets VONTARA_KIT=1) the test programs
// lie in its tests folder and the deliverables in the bin folder beside it,
// as in the build tree, wherever the kit was unpacked; elsewhere in the
// build tree's folders.
std::wstring kitFolder(const wchar_t* sibling) {
    wchar_t flag[2] = {};
    if (GetEnvironmentVariableW(L"VONTARA_KIT", flag, 2) != 1 || flag[0] != L'1') return std::wstring();
    std::vector<wchar_t> path(32768);
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0 || length >= path.size()) return std::wstring();
    std::wstring folder(path.data(), length);
    folder.resize(folder.rfind(L'\\'));  // the tests folder
    if (sibling == nullptr) return folder;
    return folder.substr(0, folder.rfind(L'\\') + 1) + sibling;
}

std::wstring folderOr(const std::wstring& kit, const wchar_t* build) { return kit.empty() ? build : kit; }

}  // namespace

std::wstring binPath(const std::wstring& fileName) {
    return folderOr(kitFolder(L"bin"), VONTARA_BIN_DIR) + L"\\" + fileName;
}
std::wstring testPath(const std::wstring& fileName) {
    return folderOr(kitFolder(nullptr), VONTARA_TEST_DIR) + L"\\" + fileName;
}
std::wstring sourcePath(const std::wstring& relative) { return std::wstring(VONTARA_SOURCE_DIR) + L"\\" + relative; }

std::wstring quoted(const std::wstring& text) { return L"\"" + text + L"\""; }

ChildProcess::ChildProcess(const std::wstring& commandLine) {
    std::vector<wchar_t> line(commandLine.begin(), commandLine.end());
    line.push_back(L'\0');
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info = {};
    if (CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info)) {
        CloseHandle(info.hThread);
        process_.reset(info.hProcess);
        id_ = info.dwProcessId;
    }
}

bool ChildProcess::wait(DWORD timeoutMs) {
    return valid() && WaitForSingleObject(process_.get(), timeoutMs) == WAIT_OBJECT_0;
}

DWORD ChildProcess::exitCode() const {
    DWORD code = kTimedOut;
    if (valid()) GetExitCodeProcess(process_.get(), &code);
    return code;
}

void ChildProcess::terminate() {
    if (valid()) {
        TerminateProcess(process_.get(), kTimedOut);
        WaitForSingleObject(process_.get(), 5000);
    }
}

DWORD runProcess(const std::wstring& commandLine, DWORD timeoutMs) {
    ChildProcess child(commandLine);
    if (!child.valid()) return kTimedOut;
    if (!child.wait(timeoutMs)) {
        child.terminate();
        return kTimedOut;
    }
    return child.exitCode();
}

}  // namespace testing_support
