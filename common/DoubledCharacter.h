// A text with every occurrence of one character doubled: how a text keeps a
// character that its reader takes for markup ("&" in a control's text, "'"
// inside a quoted registration script). Pure: no Windows calls, so that
// host-built tools can use it too.
#pragma once

#include <string>
#include <string_view>

namespace vontara {

inline std::wstring withDoubled(std::wstring_view text, wchar_t doubled) {
    std::wstring result;
    result.reserve(text.size());
    for (const wchar_t c : text) {
        result += c;
        if (c == doubled) result += doubled;
    }
    return result;
}

}  // namespace vontara
