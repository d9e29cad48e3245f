// File functions for minizip's 64-bit interface that open UTF-16 paths with
// CreateFileW: any path the platform can open, whatever the ANSI code page.
// (The iowin32 functions of the minizip we build seek relative to the current
// position whatever the origin, so they cannot read an archive.)
#pragma once

#include <ioapi.h>

// Fills functions for unzOpen2_64 / zipOpen2_64, whose path argument is then
// a zero-terminated wchar_t string.
void fillWideFileFunctions(zlib_filefunc64_def& functions);
