#include "capture/LinkHandOff.h"

#include <windows.h>
#include <shellapi.h>

#include <new>

#include "common/VontaraClient.h"
#include "capture/LinkEscaping.h"

namespace {

bool runsOnWine() {
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

// Whether Wine's shell would put a file's path in place of the text: for the
// "%1" of a class's command it passes what SearchPathW(NULL, text, ".exe")
// finds, the same default search of this process (its program's folder, the
// current folder, the system folders, PATH), ".." segments included also
// inside a URL's query or fragment, and ".exe" added to a name without one;
// lpDirectory does not change it. Measured with Wine 8. Hence Wine only:
// Windows' shell, given the class, runs that class's command with the text
// as lpFile (see handOffLink), so there the check would refuse links that
// merely happen to name a file, at the cost of a search of every folder.
bool namesAFileForWinesShell(const std::wstring& text) {
    return SearchPathW(nullptr, text.c_str(), L".exe", 0, nullptr, nullptr) != 0;
}

HandOffResult refused(DWORD error) {
    return {HandOffResult::Refused, error != ERROR_SUCCESS ? error : ERROR_NO_ASSOCIATION};
}

}  // namespace

size_t handOffLimit() {
    static const size_t limit = runsOnWine() ? kMaxWineHandOffLength : kMaxHandOffLength;
    return limit;
}

std::optional<std::wstring> handOffText(const wchar_t* link) { return handOffTextWithin(link, handOffLimit()); }

HandOffResult handOffLink(const wchar_t* link) {
    std::optional<std::wstring> target;
    try {
        target = handOffText(link);
    } catch (const std::bad_alloc&) {
        return refused(ERROR_NOT_ENOUGH_MEMORY);
    }
    if (!target) return {HandOffResult::BeyondBound, ERROR_SUCCESS};
    // This search and the shell's are two calls: a file created between them
    // is the one gap left.
    if (runsOnWine() && namesAFileForWinesShell(*target)) return refused(ERROR_FILE_EXISTS);

    // Opened through the scheme's class, not as a file: the shell runs that
    // class's open command and no program that the text might name.
    // ShellExecuteW with the text alone first takes it for a program path
    // (Wine resolves "..", adds ".exe" and starts what it finds) and Wine
    // also expands %NAME% in it. The documented behaviour ("SHELLEXECUTEINFOW
    // structure (shellapi.h)"): SEE_MASK_CLASSNAME "Use the class name given
    // by the lpClass member", and lpClass names "A URI protocol scheme. For
    // example, "http"."; SEE_MASK_DOENVSUBST, which is not set, is what
    // expands environment variables in lpFile; SEE_MASK_FLAG_NO_UI "Do not
    // display an error message box if an error occurs": the caller reports
    // the refusal; SEE_MASK_NOASYNC waits until the process has started,
    // which callers that exit at once (the host) need.
    SHELLEXECUTEINFOW request = {};
    request.cbSize = sizeof request;
    request.fMask = SEE_MASK_CLASSNAME | SEE_MASK_FLAG_NO_UI | SEE_MASK_NOASYNC;
    request.lpClass = vontara::kLinkSchemeClass;
    request.lpFile = target->c_str();
    request.nShow = SW_SHOWDEFAULT;
    SetLastError(ERROR_SUCCESS);
    // Wine leaves the last error and hInstApp at 0 when the class has no
    // command: that is the missing association.
    if (!ShellExecuteExW(&request)) return refused(GetLastError());
    return {HandOffResult::Handed, ERROR_SUCCESS};
}
