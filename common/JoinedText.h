// Wide-string constants built at compile time from other constants, so that a
// name written once (a host name, an extension ID) is the one source of every
// text that contains it.
#pragma once

#include <cstddef>

namespace vontara {

// A null-terminated wide string of Length characters held by value.
template <std::size_t Length>
struct JoinedText {
    wchar_t text[Length + 1] = {};
};

// The parts one after the other: joinedText(L"a", kName, L"/").
template <std::size_t... Sizes>
constexpr JoinedText<((Sizes - 1) + ...)> joinedText(const wchar_t (&... parts)[Sizes]) {
    JoinedText<((Sizes - 1) + ...)> result;
    std::size_t at = 0;
    const auto append = [&result, &at](const wchar_t* part, std::size_t size) {
        for (std::size_t i = 0; i + 1 < size; ++i) result.text[at++] = part[i];
    };
    (append(parts, Sizes), ...);
    return result;
}

}  // namespace vontara
