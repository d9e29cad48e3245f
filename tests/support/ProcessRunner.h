// Starting the built programs from a test, as the shell or a user would.
#pragma once

#include <windows.h>

#include <string>

#include "common/ScopedWin.h"

namespace testing_support {

// Where the deliverables and the test programs were built (Wine paths), or
// where the Windows kit holds them when VONTARA_KIT_DIR names its folder.
std::wstring binPath(const std::wstring& fileName);   // build/bin\fileName
std::wstring testPath(const std::wstring& fileName);  // build/tests\fileName
std::wstring sourcePath(const std::wstring& relative);

// The hook DLL of this build's pointer size, as it is named in bin/ and in its
// own export directory.
constexpr const wchar_t* kHookDllName = sizeof(void*) == 8 ? L"KemraWebHook64.dll" : L"KemraWebHook32.dll";

// A double-quoted argument, for paths with blanks.
std::wstring quoted(const std::wstring& text);

class ChildProcess {
public:
    // Starts commandLine (program name first); valid() tells whether it started.
    explicit ChildProcess(const std::wstring& commandLine);

    bool valid() const { return process_.valid(); }
    DWORD id() const { return id_; }
    HANDLE handle() const { return process_.get(); }

    // Waits for the end; false on time-out.
    bool wait(DWORD timeoutMs);
    DWORD exitCode() const;
    void terminate();

private:
    vontara::ScopedHandle process_;
    DWORD id_ = 0;
};

constexpr DWORD kTimedOut = 0xFFFFFFFF;

// Runs commandLine to its end; its exit code, or kTimedOut (the process is then killed).
DWORD runProcess(const std::wstring& commandLine, DWORD timeoutMs = 30000);

}  // namespace testing_support
