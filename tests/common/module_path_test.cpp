// getModulePath: the program's own path, and a module whose path fills the
// system's buffer, which the system cuts and the helper refuses.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "common/ModulePath.h"
#include "tests/support/ProcessRunner.h"
#include "common/ScopedWin.h"
#include "tests/support/ScratchFolder.h"

namespace {

using namespace testing_support;

TEST(ModulePath, TheProgramsOwnPath) {
    std::wstring path = L"stale";
    ASSERT_EQ(vontara::getModulePath(nullptr, path), static_cast<DWORD>(ERROR_SUCCESS));
    const std::wstring name = L"\\module_path_test.exe";
    ASSERT_GT(path.size(), name.size());
    EXPECT_EQ(path.substr(path.size() - name.size()), name);
    EXPECT_EQ(path.find(L'\0'), std::wstring::npos);
}

TEST(ModulePath, APathThatFillsTheBufferIsAFailure) {
    ScratchFolder folder(L"module path");
    const struct {
        std::size_t length;
        DWORD result;
    } cases[] = {
        {MAX_PATH - 1, ERROR_SUCCESS},          // the longest path that fits with its terminator
        {MAX_PATH, ERROR_INSUFFICIENT_BUFFER},  // filled: the system hands back a cut path
        {MAX_PATH + 20, ERROR_INSUFFICIENT_BUFFER},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.length);
        // A copy of the hook under a name of its own loads as a module of its own.
        const std::wstring suffix = L".dll";
        const std::size_t padding = c.length - folder.path().size() - 1 - suffix.size();
        const std::wstring copy = folder / std::wstring(padding, L'm') + suffix;
        ASSERT_EQ(copy.size(), c.length);
        ASSERT_TRUE(CopyFileW(binPath(L"KemraWebHook32.dll").c_str(), copy.c_str(), FALSE)) << GetLastError();
        {
            // Mapped without its entry point: only its file name is wanted.
            const vontara::ScopedLibrary module(LoadLibraryExW(copy.c_str(), nullptr, DONT_RESOLVE_DLL_REFERENCES));
            ASSERT_TRUE(module) << GetLastError();
            std::wstring path = L"stale";
            EXPECT_EQ(vontara::getModulePath(module.get(), path), c.result);
            EXPECT_EQ(path, c.result == ERROR_SUCCESS ? copy : std::wstring());
        }
        DeleteFileW(copy.c_str());
    }
}

}  // namespace
