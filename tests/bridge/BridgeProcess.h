// KemraBridge.exe started as a browser starts it: arguments of the caller,
// standard input and output on pipes. Output is collected on a thread until
// the program closes it.
#pragma once

#include <windows.h>

#include <string>
#include <thread>

#include "common/ScopedWin.h"

namespace bridge_tests {

class BridgeProcess {
public:
    // commandLine: the program and its arguments, as CreateProcessW takes them.
    explicit BridgeProcess(const std::wstring& commandLine);
    ~BridgeProcess();
    BridgeProcess(const BridgeProcess&) = delete;
    BridgeProcess& operator=(const BridgeProcess&) = delete;

    bool started() const { return process_.valid(); }
    // Whether all bytes went into the program's input.
    bool send(const std::string& bytes);
    void closeInput() { input_.reset(); }
    // Waits for the end (false on time-out: the program is then killed) and
    // gives everything the program wrote to its standard output.
    bool finish(std::string* output, DWORD timeoutMs = 30000);
    DWORD exitCode() const;

private:
    vontara::ScopedHandle process_;
    vontara::ScopedHandle input_;
    vontara::ScopedHandle output_;
    std::string received_;
    std::thread reader_;
};

// The framed message.
std::string frame(const std::string& body);

}  // namespace bridge_tests
