#include "tests/support/ProcessRunner.h"

#include <vector>

namespace testing_support {

namespace {

// The Windows kit's folder when the tests run from it (run-tests.cmd sets
// VONTARA_KIT_DIR), else empty: the build tree's folders baked in at build
// time. The kit keeps the build's layout: bin\, samples\, tests\, x64\tests\.
std::wstring kitFolder() {
    wchar_t buffer[MAX_PATH];
    const DWORD length = GetEnvironmentVariableW(L"VONTARA_KIT_DIR", buffer, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return {};
    std::wstring folder(buffer, length);
    while (!folder.empty() && folder.back() == L'\\') folder.pop_back();
    return folder;
}

}  // namespace

std::wstring binPath(const std::wstring& fileName) {
    const std::wstring kit = kitFolder();
    return (kit.empty() ? std::wstring(VONTARA_BIN_DIR) : kit + L"\\bin") + L"\\" + fileName;
}
std::wstring testPath(const std::wstring& fileName) {
    const std::wstring kit = kitFolder();
    if (kit.empty()) return std::wstring(VONTARA_TEST_DIR) + L"\\" + fileName;
    return kit + (sizeof(void*) == 8 ? L"\\x64\\tests\\" : L"\\tests\\") + fileName;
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
