// Where a Windows-only check runs and what the kit's runner told it
// (run-tests.cmd sets the environment variables named here).
#pragma once

#include <windows.h>

#include <optional>
#include <string>

#include "tests/windows/WineLimits.h"

namespace windows_checks {

// VONTARA_KIT_DIR (the kit's folder) or VONTARA_KIT=1: the runner started
// this check. Only then do checks act on a real Windows machine's registry,
// shell and folders.
bool runsFromKit();

// Whether this process's token is elevated (an administrator's full token).
bool tokenIsElevated();

// VONTARA_KIT_ELEVATED=1 or 0: what the runner found; nothing when unset.
std::optional<bool> runnerSaysElevated();

// VONTARA_KIT_JUNCTION: a junction the runner made with mklink /J, leading
// to an empty folder.
std::optional<std::wstring> kitJunction();

// Who the checks act as. Under Wine every process may do what an
// administrator may (Wine enforces no access rights).
enum class Role { StandardUser, Administrator };
Role role();
const char* roleName(Role role);

// Whether the machine is 64-bit Windows (this 32-bit process then runs
// under WoW64).
bool is64BitWindows();

// The platform's program of one bitness from the system folder that holds
// it, as this process must name it: the 32-bit ones in SysWOW64 on 64-bit
// Windows, the 64-bit ones through Sysnative from a 32-bit process.
std::wstring systemProgram(bool sixtyFourBit, const std::wstring& name);

}  // namespace windows_checks

// In a test body: on Windows outside the kit, the check would change the
// machine's real registry, shell or folders, so it skips.
#define SKIP_UNLESS_FROM_KIT()                                                                             \
    do {                                                                                                   \
        if (!::windows_checks::runsOnWine() && !::windows_checks::runsFromKit()) {                         \
            GTEST_SKIP() << "acts on this machine's registry and shell: run from the kit's run-tests.cmd"; \
        }                                                                                                  \
    } while (false)

// In a test body: the check belongs to the other role's run of the kit.
#define SKIP_UNLESS_ROLE(wanted)                                                                                  \
    do {                                                                                                          \
        if (::windows_checks::role() != (wanted)) {                                                               \
            GTEST_SKIP() << "runs as " << ::windows_checks::roleName(::windows_checks::role()) << ": the run as " \
                         << ::windows_checks::roleName(wanted) << " shows this";                                  \
        }                                                                                                         \
    } while (false)

// In a test body or SetUp: what the check would register is registered
// already. On Windows that is the user's, which the check must not touch;
// in a Wine prefix only another test can have left it.
#define SKIP_WHERE_ALREADY_REGISTERED(taken, what)                                                         \
    do {                                                                                                   \
        if (taken) {                                                                                       \
            if (::windows_checks::runsOnWine()) FAIL() << what << " was left registered in the prefix";    \
            GTEST_SKIP() << what << " is registered on this machine already: the check would remove that"; \
        }                                                                                                  \
    } while (false)
