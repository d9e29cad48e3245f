#include "tests/bridge/BridgeProcess.h"

#include <vector>

#include "bridge/MessageFraming.h"

namespace bridge_tests {

BridgeProcess::BridgeProcess(const std::wstring& commandLine) {
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    HANDLE childInput = nullptr, childOutput = nullptr, ourInput = nullptr, ourOutput = nullptr;
    if (!CreatePipe(&childInput, &ourInput, &inherit, 0)) return;
    vontara::ScopedHandle childIn(childInput);
    input_.reset(ourInput);
    if (!CreatePipe(&ourOutput, &childOutput, &inherit, 0)) return;
    vontara::ScopedHandle childOut(childOutput);
    output_.reset(ourOutput);
    // Only the child's ends are inherited.
    SetHandleInformation(input_.get(), HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(output_.get(), HANDLE_FLAG_INHERIT, 0);

    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = childIn.get();
    startup.hStdOutput = childOut.get();
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    std::vector<wchar_t> line(commandLine.begin(), commandLine.end());
    line.push_back(L'\0');
    PROCESS_INFORMATION info = {};
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &info)) return;
    CloseHandle(info.hThread);
    process_.reset(info.hProcess);
    reader_ = std::thread([this] {
        char buffer[4096];
        DWORD got = 0;
        while (ReadFile(output_.get(), buffer, sizeof buffer, &got, nullptr) && got > 0) received_.append(buffer, got);
    });
}

BridgeProcess::~BridgeProcess() {
    if (process_.valid() && WaitForSingleObject(process_.get(), 0) != WAIT_OBJECT_0) {
        TerminateProcess(process_.get(), 1);
    }
    input_.reset();
    if (reader_.joinable()) reader_.join();
}

bool BridgeProcess::send(const std::string& bytes) {
    DWORD written = 0;
    return input_.valid() &&
           WriteFile(input_.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
           written == bytes.size();
}

bool BridgeProcess::finish(std::string* output, DWORD timeoutMs) {
    const bool ended = process_.valid() && WaitForSingleObject(process_.get(), timeoutMs) == WAIT_OBJECT_0;
    if (!ended && process_.valid()) TerminateProcess(process_.get(), 1);
    input_.reset();
    if (reader_.joinable()) reader_.join();
    *output = received_;
    return ended;
}

DWORD BridgeProcess::exitCode() const {
    DWORD code = 0xFFFFFFFF;
    if (process_.valid()) GetExitCodeProcess(process_.get(), &code);
    return code;
}

std::string frame(const std::string& body) { return bridge::frameMessage(body); }

}  // namespace bridge_tests
