// A stand-in for the client's URL handler: a copy of url_recorder.exe in a
// folder of its own, registered as the handler of the lumbrel scheme. Every
// time the shell starts it, it appends the text it was given to a file beside
// it, which the test then reads. The folder lies at the root of the system
// drive: Wine builds the handler's command line in 1024 units, so the short
// command leaves the longest hand-off text room to arrive whole.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "tests/support/ScratchFolder.h"

namespace testing_support {

class UrlRecorder {
public:
    // Registers the recorder under root\classesPath\lumbrel. Inside a
    // RegistrySandbox use HKEY_CLASSES_ROOT and "" (ShellExecuteW of this
    // process reads the redirected root); for handlers started by other
    // programs of the prefix use the default, the machine-wide classes, and
    // declare the LOCKS name "lumbrel-handler".
    explicit UrlRecorder(HKEY root = HKEY_LOCAL_MACHINE, const std::wstring& classesPath = L"Software\\Classes");
    // Removes the registration, the copy and the received texts.
    ~UrlRecorder();
    UrlRecorder(const UrlRecorder&) = delete;
    UrlRecorder& operator=(const UrlRecorder&) = delete;

    // The texts received so far, in the order they were written, each exactly
    // as the shell passed it ("lumbrel://url:..."), without the quotes of "%1".
    std::vector<std::wstring> received() const;

    // For each text received, in the same order, the arguments that the
    // handler got, as the C runtime splits its command line: a link handed
    // over whole is exactly one of them.
    std::vector<std::vector<std::wstring>> receivedArguments() const;

    // The same for a handler that reads its ANSI command line: the arguments
    // as the C runtime splits that line, read back through the ANSI code page.
    // Text beyond the code page reaches such a handler best-fit converted.
    std::vector<std::vector<std::wstring>> receivedAnsiArguments() const;

    // Waits until at least count texts have arrived (false on time-out); the
    // shell returns before the handler runs.
    bool waitForCount(size_t count, DWORD timeoutMs = 15000) const;

    // Waits for count texts, then a little longer for any that should not come.
    std::vector<std::wstring> settle(size_t count, DWORD graceMs = 500) const;

private:
    // Each line of the output, split into its unescaped fields.
    std::vector<std::vector<std::wstring>> records() const;

    HKEY root_;
    std::wstring schemeKey_;
    ScratchFolder folder_;
    std::wstring outputPath_;
};

// A program where a hostile hand-off text leads: a copy of url_recorder.exe
// named payload.exe in a folder of its own, with a plain file doc.zip beside
// it. If anything ever starts the copy, it leaves received.txt beside itself.
class MarkerProgram {
public:
    // In a new folder below parent (a path ending with a backslash), or below
    // the prefix's temporary folder.
    explicit MarkerProgram(const std::wstring& parent = std::wstring());
    MarkerProgram(const MarkerProgram&) = delete;
    MarkerProgram& operator=(const MarkerProgram&) = delete;

    // Whether the copy was ever started.
    bool ran() const;
    const std::wstring& folder() const { return folder_.path(); }

private:
    ScratchFolder folder_;
};

// Links whose hand-off text, taken as a path, climbs from any folder of its
// drive to the marker's folder and names its program or its file there: in a
// query, in a fragment and in an opaque link, without ".exe" and with it.
// Each http link's path ends in x.zip, so that the capture list takes it.
std::vector<std::wstring> linksToward(const MarkerProgram& marker);

// The same climbs toward a folder that does not exist: texts that name nothing.
std::vector<std::wstring> linksTowardNothing();

}  // namespace testing_support
