// The full path of a loaded module, by one rule for every caller.
#pragma once

#include <windows.h>

#include <string>

namespace vontara {

// The path of module (nullptr: the program's own file) in path; ERROR_SUCCESS,
// or the error code. A path that fills the MAX_PATH units is cut by the system
// (with or without the terminator, depending on the version): that is
// ERROR_INSUFFICIENT_BUFFER, and path is left empty.
DWORD getModulePath(HMODULE module, std::wstring& path);

}  // namespace vontara
