#include "common/ModulePath.h"

namespace vontara {

DWORD getModulePath(HMODULE module, std::wstring& path) {
    path.clear();
    wchar_t buffer[MAX_PATH] = {};
    const DWORD length = GetModuleFileNameW(module, buffer, MAX_PATH);
    if (length == 0) {
        const DWORD error = GetLastError();
        return error != ERROR_SUCCESS ? error : ERROR_INVALID_HANDLE;
    }
    if (length >= MAX_PATH) return ERROR_INSUFFICIENT_BUFFER;
    path.assign(buffer, length);
    return ERROR_SUCCESS;
}

}  // namespace vontara
