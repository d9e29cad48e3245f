// The hook's lowercase mapping on the host: one unit at a time, as the
// platform's table maps it, through the C library's mapping instead.
#include "capture/Lowercase.h"

#include <cwctype>

std::wstring lowercase(std::wstring text) {
    for (wchar_t& c : text) {
        const auto lower = static_cast<wchar_t>(std::towlower(static_cast<std::wint_t>(c)));
        // Units stay units: a mapping beyond 0xFFFF would be no UTF-16 unit.
        if (lower >= 0 && lower <= 0xFFFF) c = lower;
    }
    return text;
}
