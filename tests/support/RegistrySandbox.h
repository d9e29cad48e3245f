// Registry helpers for tests: a sandbox that redirects this process's root
// keys to scratch keys, and plain readers and writers for assertions.
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

#include "common/ScopedWin.h"

namespace testing_support {

// Redirects HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE and HKEY_CLASSES_ROOT of
// this process (registry functions and shlwapi alike, not child processes) to
// fresh keys below the real HKCU\Software\VontaraTests; all of it is removed
// again when the sandbox goes.
class RegistrySandbox {
public:
    struct Options {
        // A volatile HKLM root refuses every non-volatile key below it
        // (ERROR_CHILD_MUST_BE_VOLATILE): a way to make key creation fail.
        bool volatileLocalMachine = false;
    };

    RegistrySandbox();
    explicit RegistrySandbox(Options options);
    ~RegistrySandbox();
    RegistrySandbox(const RegistrySandbox&) = delete;
    RegistrySandbox& operator=(const RegistrySandbox&) = delete;

    // The real key path (below the real HKCU) that stands in for the root.
    std::wstring realPathOf(HKEY predefined) const;
    // The open key that stands in for the root.
    HKEY keyOf(HKEY predefined) const;

private:
    std::wstring base_;
    HKEY currentUser_ = nullptr;
    HKEY localMachine_ = nullptr;
    HKEY classesRoot_ = nullptr;
};

// What a volatile key answers when a non-volatile key is created below it
// (Wine enforces no access rights, so this is how tests make creation fail),
// as a registry function's code and as an HRESULT.
constexpr LONG kChildMustBeVolatile = ERROR_CHILD_MUST_BE_VOLATILE;
constexpr HRESULT kChildMustBeVolatileResult = static_cast<HRESULT>(0x800703FDu);
static_assert(kChildMustBeVolatile == 1021, "the HRESULT above is HRESULT_FROM_WIN32 of this code");

// For the length of a scope, a root of the sandbox stands for another key,
// a seam for keys that fail as Wine cannot make them fail.
class RootStandIn {
public:
    RootStandIn(const RegistrySandbox& sandbox, HKEY predefined, HKEY key);
    ~RootStandIn();
    RootStandIn(const RootStandIn&) = delete;
    RootStandIn& operator=(const RootStandIn&) = delete;

private:
    const RegistrySandbox& sandbox_;
    HKEY predefined_;
};

// An open key that was deleted under its handle: every call through it, and
// below it, fails with ERROR_KEY_DELETED. It stands for a key whose rights
// refuse the user (ERROR_ACCESS_DENIED on Windows), as Wine enforces no
// rights.
vontara::ScopedRegKey openDeletedKey();

struct RegValue {
    DWORD type = REG_NONE;
    std::vector<BYTE> data;
};

bool keyExists(HKEY root, const std::wstring& path);
std::optional<RegValue> readValue(HKEY root, const std::wstring& path, const wchar_t* name);
// A REG_SZ value with its terminator, as the exact text; nothing otherwise.
std::optional<std::wstring> readString(HKEY root, const std::wstring& path, const wchar_t* name);
std::optional<DWORD> readDword(HKEY root, const std::wstring& path, const wchar_t* name);
std::vector<std::wstring> subkeyNames(HKEY root, const std::wstring& path);
std::vector<std::wstring> valueNames(HKEY root, const std::wstring& path);

void createKey(HKEY root, const std::wstring& path);
// A key that lives only until the registry is unloaded, and refuses
// non-volatile keys below it with kChildMustBeVolatile.
void createVolatileKey(HKEY root, const std::wstring& path);
void writeValue(HKEY root, const std::wstring& path, const wchar_t* name, DWORD type, const void* data, DWORD size);
void writeString(HKEY root, const std::wstring& path, const wchar_t* name, const std::wstring& text);
void writeDword(HKEY root, const std::wstring& path, const wchar_t* name, DWORD value);
void deleteTree(HKEY root, const std::wstring& path);

}  // namespace testing_support
