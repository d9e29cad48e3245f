#include "LinkHandOff.h"

#include <windows.h>
#include <shellapi.h>

#include <new>
#include <string>

#include "LinkEscaping.h"
#include "VontaraClient.h"

bool handOffLink(const wchar_t* link) {
    if (exceedsLinkLimit(link)) return false;
    std::wstring target;
    try {
        target = std::wstring(vontara::kLinkUrlPrefix) + escapeLink(link);
    } catch (const std::bad_alloc&) {
        return false;
    }
    ShellExecuteW(nullptr, nullptr, target.c_str(), nullptr, nullptr, SW_SHOWDEFAULT);
    return true;
}
