#include "installer/DialogScaling.h"

#include "common/ScopedWin.h"

namespace {

// A memory context compatible with the screen, released with it.
class MemoryContext {
public:
    explicit MemoryContext(HDC screen) : context_(CreateCompatibleDC(screen)) {}
    ~MemoryContext() {
        if (context_ == nullptr) return;
        if (previous_ != nullptr) SelectObject(context_, previous_);
        DeleteDC(context_);
    }
    MemoryContext(const MemoryContext&) = delete;
    MemoryContext& operator=(const MemoryContext&) = delete;

    HDC get() const { return context_; }
    bool select(HGDIOBJ object) {
        previous_ = SelectObject(context_, object);
        return previous_ != nullptr && previous_ != HGDI_ERROR;
    }

private:
    HDC context_;
    HGDIOBJ previous_ = nullptr;
};

class ScreenContext {
public:
    ScreenContext() : context_(GetDC(nullptr)) {}
    ~ScreenContext() {
        if (context_ != nullptr) ReleaseDC(nullptr, context_);
    }
    ScreenContext(const ScreenContext&) = delete;
    ScreenContext& operator=(const ScreenContext&) = delete;

    HDC get() const { return context_; }

private:
    HDC context_;
};

}  // namespace

HBITMAP drawPicture(HBITMAP picture, SIZE size) {
    BITMAP source = {};
    if (picture == nullptr || size.cx <= 0 || size.cy <= 0 ||
        GetObjectW(picture, sizeof source, &source) != sizeof source || source.bmWidth <= 0 || source.bmHeight <= 0) {
        return nullptr;
    }

    ScreenContext screen;
    if (screen.get() == nullptr) return nullptr;
    vontara::GdiObject drawn(CreateCompatibleBitmap(screen.get(), size.cx, size.cy));
    if (!drawn) return nullptr;
    {
        MemoryContext from(screen.get());
        MemoryContext to(screen.get());
        if (!from.select(picture) || !to.select(drawn.get())) return nullptr;
        // Averages the picture's pixels rather than dropping rows and columns.
        SetStretchBltMode(to.get(), HALFTONE);
        SetBrushOrgEx(to.get(), 0, 0, nullptr);
        if (!StretchBlt(to.get(), 0, 0, size.cx, size.cy, from.get(), 0, 0, source.bmWidth, source.bmHeight,
                        SRCCOPY)) {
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
