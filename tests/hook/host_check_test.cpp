// The DLL refuses to load into the Windows shell: a small loader program,
// copied under the names of different hosts, loads it in a process of its own.
#include <gtest/gtest.h>

#include "tests/support/ProcessRunner.h"
#include "tests/support/ScratchFolder.h"

namespace {

using namespace testing_support;

struct HostCase {
    const wchar_t* fileName;
    DWORD exitCode;  // 0 when the DLL loaded
};

const HostCase kHosts[] = {
    {L"explorer.exe", ERROR_DLL_INIT_FAILED},
    {L"EXPLORER.EXE", ERROR_DLL_INIT_FAILED},
    {L"ExPlOrEr.eXe", ERROR_DLL_INIT_FAILED},
    {L"iexplore.exe", 0},
    {L"myexplorer.exe", 0},  // the compared 13 characters include the backslash
    {L"explorer.exe.exe", 0},
    {L"loader.exe", 0},
};

TEST(HostCheck, RefusesOnlyTheShell) {
    ScratchFolder folder(L"hosts");
    const std::wstring dll = binPath(kHookDllName);
    for (const HostCase& host : kHosts) {
        const std::string name(host.fileName, host.fileName + wcslen(host.fileName));
        SCOPED_TRACE(name);
        // One folder per host: Windows file names ignore case.
        const std::wstring hostFolder = folder / std::to_wstring(&host - kHosts);
        ASSERT_TRUE(CreateDirectoryW(hostFolder.c_str(), nullptr));
        const std::wstring program = hostFolder + L"\\" + host.fileName;
        ASSERT_TRUE(CopyFileW(testPath(L"hook_host_loader.exe").c_str(), program.c_str(), FALSE));
        EXPECT_EQ(runProcess(quoted(program) + L" " + quoted(dll)), host.exitCode);
    }
}

}  // namespace
