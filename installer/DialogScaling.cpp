#include "installer/DialogScaling.h"

#include "common/ScopedWin.h"

HBITMAP drawPicture(HBITMAP picture, SIZE size) {
    BITMAP source = {};
    if (picture == nullptr || size.cx <= 0 || size.cy <= 0 ||
        GetObjectW(picture, sizeof source, &source) != sizeof source || source.bmWidth <= 0 || source.bmHeight <= 0) {
        return nullptr;
    }

    const vontara::ScopedWindowDC screen = vontara::windowDC(nullptr);
    if (!screen) return nullptr;
    const HDC screenContext = screen.get().context;
    vontara::GdiObject drawn(CreateCompatibleBitmap(screenContext, size.cx, size.cy));
    if (!drawn) return nullptr;
    {
        const vontara::ScopedMemoryDC from(CreateCompatibleDC(screenContext));
        const vontara::ScopedMemoryDC to(CreateCompatibleDC(screenContext));
        if (!from || !to) return nullptr;
        const vontara::ScopedSelection picked = vontara::selectInto(from.get(), picture);
        const vontara::ScopedSelection target = vontara::selectInto(to.get(), drawn.get());
        if (!picked || !target) return nullptr;
        // Averages the picture's pixels rather than dropping rows and columns.
        SetStretchBltMode(to.get(), HALFTONE);
        SetBrushOrgEx(to.get(), 0, 0, nullptr);
        if (!StretchBlt(to.get(), 0, 0, size.cx, size.cy, from.get(), 0, 0, source.bmWidth, source.bmHeight, SRCCOPY)) {
            return nullptr;
        }
    }  // both deselected before the bitmap leaves
    return static_cast<HBITMAP>(drawn.release());
}

HFONT createBoldFont(HFONT font) {
    LOGFONTW logFont = {};
    if (font == nullptr || GetObjectW(font, sizeof logFont, &logFont) == 0) return nullptr;
    logFont.lfWeight = FW_BOLD;
    return CreateFontIndirectW(&logFont);
}
