#include "LinkHandOff.h"

#include <windows.h>
#include <shellapi.h>

#include <new>
#include <string>

#include "LinkEscaping.h"
#include "VontaraClient.h"

void handOffLink(const wchar_t* link) {
    if (exceedsLinkLimit(link)) return;
    std::wstring target;
    try {
        target = std::wstring(vontara::kLinkUrlPrefix) + escapeLink(link);
    } catch (const std::bad_alloc&) {
        return;
    }
    ShellExecuteW(nullptr, nullptr, target.c_str(), nullptr, nullptr, SW_SHOWDEFAULT);
}
