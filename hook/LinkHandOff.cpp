#include "LinkHandOff.h"

#include <windows.h>
#include <shellapi.h>

#include <new>
#include <string>

#include "VontaraClient.h"

void handOffLink(const wchar_t* link) {
    std::wstring target;
    try {
        target = std::wstring(vontara::kLinkUrlPrefix) + link;
    } catch (const std::bad_alloc&) {
        return;
    }
    ShellExecuteW(nullptr, nullptr, target.c_str(), nullptr, nullptr, SW_SHOWDEFAULT);
}
