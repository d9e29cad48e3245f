#include "common/TextConversion.h"

#include <climits>
#include <new>

namespace vontara {

std::optional<std::wstring> wideFromCodePage(UINT codePage, std::string_view bytes) {
    if (bytes.empty()) return std::wstring();
    // The system counts in int; a longer text is refused rather than cut.
    if (bytes.size() > static_cast<size_t>(INT_MAX)) return std::nullopt;
    const int size = static_cast<int>(bytes.size());
    const int length = MultiByteToWideChar(codePage, 0, bytes.data(), size, nullptr, 0);
    if (length <= 0) return std::nullopt;
    try {
        std::wstring wide(static_cast<size_t>(length), L'\0');
        if (MultiByteToWideChar(codePage, 0, bytes.data(), size, wide.data(), length) != length) return std::nullopt;
        return wide;
    } catch (const std::bad_alloc&) {
        return std::nullopt;  // a huge text is hostile input, not a reason to end the program
    }
}

std::string utf8FromWide(std::wstring_view text) {
    if (text.empty() || text.size() > static_cast<size_t>(INT_MAX)) return std::string();
    const int size = static_cast<int>(text.size());
    const int length = WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
    if (length <= 0) return std::string();
    std::string bytes(static_cast<size_t>(length), '\0');
    if (WideCharToMultiByte(CP_UTF8, 0, text.data(), size, bytes.data(), length, nullptr, nullptr) != length) {
        return std::string();
    }
    return bytes;
}

}  // namespace vontara
