#include "hook/LinkHandOff.h"

#include <windows.h>
#include <shellapi.h>

#include <new>

#include "hook/LinkEscaping.h"

namespace {

bool runsOnWine() {
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

}  // namespace

size_t handOffLimit() {
    static const size_t limit = runsOnWine() ? kMaxWineHandOffLength : kMaxHandOffLength;
    return limit;
}

std::optional<std::wstring> handOffText(const wchar_t* link) { return handOffTextWithin(link, handOffLimit()); }

bool handOffLink(const wchar_t* link) {
    std::optional<std::wstring> target;
    try {
        target = handOffText(link);
    } catch (const std::bad_alloc&) {
        return false;
    }
    if (!target) return false;
    // Kept on purpose: Wine's shell expands %NAME% in the target even without
    // SEE_MASK_DOENVSUBST, so a variable whose name begins with two hex digits
    // ("%41BC%" read from the escapes in "%41BC%20") can still be expanded
    // there. Windows does not do this, and escaping valid escapes would break
    // the links that hold them.
    // ShellExecuteW's result is an HINSTANCE only for old programs' sake: a
    // value above 32 is success, anything else an SE_ERR_* code.
    const HINSTANCE result = ShellExecuteW(nullptr, nullptr, target->c_str(), nullptr, nullptr, SW_SHOWDEFAULT);
    return reinterpret_cast<INT_PTR>(result) > 32;
}
