// The dialog's progress bar over a package's entries: one step per entry,
// full at the count.
#pragma once

#include <windows.h>

#include <cstdint>

// Sets the bar's range to 0 .. entryCount. Up to 65,535 entries as 16-bit
// bounds (PBM_SETRANGE); beyond, as 32-bit ones (PBM_SETRANGE32), so that a
// zip64 package's bar shows its true progress rather than the count's low 16
// bits. A count beyond what a bar's position holds ends the range there.
void setEntryRange(HWND bar, std::uint32_t entryCount);

// The end of that range: the position of a full bar.
int entryRangeEnd(std::uint32_t entryCount);
