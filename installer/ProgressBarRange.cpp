#include "installer/ProgressBarRange.h"

#include <commctrl.h>

#include <limits>

namespace {

constexpr std::uint32_t kLargest16BitBound = 0xFFFF;

}  // namespace

int entryRangeEnd(std::uint32_t entryCount) {
    constexpr auto largest = static_cast<std::uint32_t>(std::numeric_limits<int>::max());
    return static_cast<int>(entryCount < largest ? entryCount : largest);
}

void setEntryRange(HWND bar, std::uint32_t entryCount) {
    if (entryCount <= kLargest16BitBound) {
        SendMessageW(bar, PBM_SETRANGE, 0, MAKELPARAM(0, entryCount));
    } else {
        SendMessageW(bar, PBM_SETRANGE32, 0, entryRangeEnd(entryCount));
    }
}
