// File functions for minizip's 64-bit interface that open UTF-16 paths with
// CreateFileW: any path the platform can open, whatever the ANSI code page.
// (The iowin32 functions of the minizip we build seek relative to the current
// position whatever the origin, so they cannot read an archive.)
#pragma once

#include <ioapi.h>

// Fills functions for unzOpen2_64 / zipOpen2_64, whose path argument is then
// a zero-terminated wchar_t string.
void fillWideFileFunctions(zlib_filefunc64_def& functions);

// Fills functions for unzOpen2_64 that read through a file handle the caller
// keeps open: opening ignores the path and hands out that handle, closing
// leaves it open. One archive at a time, since they share its file position.
void fillHeldFileFunctions(zlib_filefunc64_def& functions, void* heldFile);
