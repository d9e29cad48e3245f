// kit_run SECONDS EXITFILE PROGRAM [ARGUMENT...]: runs PROGRAM with the
// arguments, in a job object, and writes into EXITFILE its exit code, or
// "timeout SECONDS" when it ran longer: then it and every process it
// started are ended. run-tests.cmd starts each test program so, as cmd has
// no time-out of its own: one program that hangs (a window that never
// comes, a modal box) would stop the whole run and leave no report.
// The error mode set here, which child processes inherit, keeps Windows
// from showing a crash dialog that would wait for a user.
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>

#include "common/ScopedWin.h"

namespace {

// One argument as CommandLineToArgvW and the C runtime read it back: in
// quotes, with the backslashes before a quote (or before the closing quote)
// doubled and the quote itself escaped.
std::wstring quotedArgument(const std::wstring& argument) {
    std::wstring out = L"\"";
    size_t backslashes = 0;
    for (wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        if (c == L'"') {
            out.append(backslashes * 2 + 1, L'\\');
        } else {
            out.append(backslashes, L'\\');
        }
        backslashes = 0;
        out += c;
    }
    out.append(backslashes * 2, L'\\');
    out += L'"';
    return out;
}

bool writeExitFile(const wchar_t* path, const std::string& text) {
    FILE* file = _wfopen(path, L"wb");
    if (file == nullptr) return false;
    const bool written = std::fputs((text + "\r\n").c_str(), file) >= 0;
    return std::fclose(file) == 0 && written;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 4) {
        std::fputs("usage: kit_run SECONDS EXITFILE PROGRAM [ARGUMENT...]\n", stderr);
        return 2;
    }
    wchar_t* end = nullptr;
    const unsigned long seconds = std::wcstoul(argv[1], &end, 10);
    if (end == argv[1] || *end != L'\0' || seconds == 0 || seconds > 24 * 3600) {
        std::fputs("kit_run: SECONDS must be 1 to 86400\n", stderr);
        return 2;
    }
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);

    std::wstring commandLine = quotedArgument(argv[3]);
    for (int i = 4; i < argc; ++i) commandLine += L" " + quotedArgument(argv[i]);

    vontara::ScopedHandle job(CreateJobObjectW(nullptr, nullptr));
    if (job.valid()) {
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits = {};
        limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
        SetInformationJobObject(job.get(), JobObjectExtendedLimitInformation, &limits, sizeof limits);
    }
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info = {};
    std::wstring line = commandLine;
    if (!CreateProcessW(nullptr, &line[0], nullptr, nullptr, TRUE, CREATE_SUSPENDED, nullptr, nullptr, &startup,
                        &info)) {
        const DWORD error = GetLastError();
        writeExitFile(argv[2], "not started (error " + std::to_string(error) + ")");
        return 1;
    }
    vontara::ScopedHandle process(info.hProcess);
    vontara::ScopedHandle thread(info.hThread);
    // Without a job (none could be made, or this one may not be nested) a
    // time-out still ends the program itself.
    if (job.valid()) AssignProcessToJobObject(job.get(), process.get());
    ResumeThread(thread.get());

    if (WaitForSingleObject(process.get(), seconds * 1000) != WAIT_OBJECT_0) {
        if (job.valid()) TerminateJobObject(job.get(), ERROR_TIMEOUT);
        TerminateProcess(process.get(), ERROR_TIMEOUT);
        WaitForSingleObject(process.get(), 5000);
        writeExitFile(argv[2], "timeout " + std::to_string(seconds));
        return 1;
    }
    DWORD code = 0;
    GetExitCodeProcess(process.get(), &code);
    // As cmd's %errorlevel% shows it: a crash's NTSTATUS comes out negative.
    writeExitFile(argv[2], std::to_string(static_cast<int>(code)));
    return 0;
}
