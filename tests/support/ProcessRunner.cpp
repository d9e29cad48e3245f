#include "tests/support/ProcessRunner.h"

#include <vector>

namespace testing_support {

std::wstring binPath(const std::wstring& fileName) { return std::wstring(VONTARA_BIN_DIR) + L"\\" + fileName; }
std::wstring testPath(const std::wstring& fileName) { return std::wstring(VONTARA_TEST_DIR) + L"\\" + fileName; }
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
