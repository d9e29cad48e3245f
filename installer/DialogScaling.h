// What the dialog draws at its own scale: the banner, drawn from a picture
// made for the largest scale down to the dialog's width, and the bold title
// font, made from the dialog's font. Both are made again when the dialog's
// DPI changes.
#pragma once

#include <windows.h>

// A new bitmap of the picture drawn at the given size; null when it cannot
// be made. The caller owns it.
HBITMAP drawPicture(HBITMAP picture, SIZE size);

// A new font like the given one in bold; null when it cannot be made. The
// caller owns it.
HFONT createBoldFont(HFONT font);
