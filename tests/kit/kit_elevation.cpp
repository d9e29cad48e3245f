// kit_elevation: exit code 1 when this process runs elevated (an
// administrator's full token), 0 when not, 2 when the token cannot be read.
// run-tests.cmd asks it rather than `net session`, which answers for the
// Server service being up as much as for the caller's rights.
#include <windows.h>

#include "common/ScopedWin.h"

int wmain() {
    HANDLE raw = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &raw)) return 2;
    vontara::ScopedHandle token(raw);
    TOKEN_ELEVATION elevation = {};
    DWORD size = 0;
    if (!GetTokenInformation(token.get(), TokenElevation, &elevation, sizeof elevation, &size)) return 2;
    return elevation.TokenIsElevated ? 1 : 0;
}
