#include "tests/windows/KitEnvironment.h"

#include <vector>

#include "common/ScopedWin.h"

namespace windows_checks {

namespace {

std::optional<std::wstring> environmentValue(const wchar_t* name) {
    const DWORD size = GetEnvironmentVariableW(name, nullptr, 0);
    if (size == 0) return std::nullopt;
    std::vector<wchar_t> value(size);
    const DWORD length = GetEnvironmentVariableW(name, value.data(), size);
    if (length == 0 || length >= size) return std::nullopt;
    return std::wstring(value.data(), length);
}

}  // namespace

bool runsOnWine() {
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

const char* wineLimitReason(WineLimit limit) {
    for (const WineLimitEntry& entry : kWineLimits) {
        if (entry.limit == limit) return entry.reason;
    }
    return "(not in the table)";
}

bool runsFromKit() {
    const std::optional<std::wstring> folder = environmentValue(L"VONTARA_KIT_DIR");
    return (folder && !folder->empty()) || environmentValue(L"VONTARA_KIT") == std::wstring(L"1");
}

bool tokenIsElevated() {
    HANDLE raw = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &raw)) return false;
    const vontara::ScopedHandle token(raw);
    TOKEN_ELEVATION elevation = {};
    DWORD size = 0;
    return GetTokenInformation(token.get(), TokenElevation, &elevation, sizeof elevation, &size) &&
           elevation.TokenIsElevated != 0;
}

std::optional<bool> runnerSaysElevated() {
    const std::optional<std::wstring> value = environmentValue(L"VONTARA_KIT_ELEVATED");
    if (value == std::wstring(L"1")) return true;
    if (value == std::wstring(L"0")) return false;
    return std::nullopt;
}

std::optional<std::wstring> kitJunction() {
    std::optional<std::wstring> path = environmentValue(L"VONTARA_KIT_JUNCTION");
    if (path && path->empty()) return std::nullopt;
    return path;
}

Role role() {
    if (runsOnWine()) return Role::Administrator;
    return tokenIsElevated() ? Role::Administrator : Role::StandardUser;
}

const char* roleName(Role which) { return which == Role::Administrator ? "an administrator" : "a standard user"; }

bool is64BitWindows() {
    if (sizeof(void*) == 8) return true;
    BOOL wow64 = FALSE;
    return IsWow64Process(GetCurrentProcess(), &wow64) && wow64;
}

std::wstring systemProgram(bool sixtyFourBit, const std::wstring& name) {
    wchar_t windows[MAX_PATH] = {};
    GetWindowsDirectoryW(windows, MAX_PATH);
    const std::wstring root = std::wstring(windows) + L"\\";
    if (!is64BitWindows()) return root + L"System32\\" + name;
    if (sixtyFourBit) return root + (sizeof(void*) == 8 ? L"System32\\" : L"Sysnative\\") + name;
    return root + L"SysWOW64\\" + name;
}

}  // namespace windows_checks
