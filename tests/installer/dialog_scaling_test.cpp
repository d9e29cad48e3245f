// The installer dialog at the DPI the prefix gives it and through a change of
// DPI, in this process: the program carries skin.exe's resources and
// manifest (DPI awareness included), so that the dialog's own fonts and
// bitmaps can be read directly. CTest runs it in the test prefix (96 DPI)
// and again in copies of it whose LogPixels is 144 and 192, where
// VONTARA_TEST_DPI names the DPI expected. Wine takes its DPI from the
// prefix at start-up only; it scales no window and sends no WM_DPICHANGED
// when one moves to another monitor, so the tests send that message
// themselves.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "installer/DialogScaling.h"
#include "installer/InstallerDialog.h"
#include "tests/support/ProcessRunner.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/WindowDriver.h"
#include "tests/support/ZipFixture.h"
#include "installer/res/resource.h"

namespace {

using namespace testing_support;

int systemDpi() {
    HDC screen = GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    return dpi;
}

// The DPI the run is meant to see: what the prefix's LogPixels says.
int expectedDpi() {
    const char* value = std::getenv("VONTARA_TEST_DPI");
    return value != nullptr ? std::atoi(value) : 96;
}

RECT rectInParent(HWND parent, HWND child) {
    RECT rect = {};
    GetWindowRect(child, &rect);
    MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

RECT clientRect(HWND window) {
    RECT rect = {};
    GetClientRect(window, &rect);
    return rect;
}

HFONT fontOf(HWND window) { return reinterpret_cast<HFONT>(SendMessageW(window, WM_GETFONT, 0, 0)); }

LOGFONTW logFontOf(HFONT font) {
    LOGFONTW logFont = {};
    EXPECT_NE(GetObjectW(font, sizeof logFont, &logFont), 0);
    return logFont;
}

// The banner: the bitmap static without identifier.
HWND bannerOf(HWND dialog) {
    for (HWND child = GetWindow(dialog, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
        if (GetDlgCtrlID(child) == 0 && (GetWindowLongW(child, GWL_STYLE) & SS_TYPEMASK) == SS_BITMAP) return child;
    }
    return nullptr;
}

// The banner spans the client width from the top-left corner and fills the
// band above the panel.
void expectBannerPlace(HWND dialog, HWND banner) {
    const RECT rect = rectInParent(dialog, banner);
    const RECT client = clientRect(dialog);
    EXPECT_EQ(rect.left, 0);
    EXPECT_EQ(rect.top, 0);
    EXPECT_EQ(rect.right, client.right) << "of a client width of " << client.right;
    EXPECT_EQ(rect.bottom, rectInParent(dialog, GetDlgItem(dialog, IDC_PANEL)).top);
}

// ... showing a bitmap drawn at that width, not one the control stretches.
void expectBannerAcrossTheTop(HWND dialog) {
    HWND banner = bannerOf(dialog);
    ASSERT_NE(banner, nullptr);
    expectBannerPlace(dialog, banner);
    BITMAP shown = {};
    ASSERT_NE(GetObjectW(reinterpret_cast<HGDIOBJ>(SendMessageW(banner, STM_GETIMAGE, IMAGE_BITMAP, 0)), sizeof shown,
                         &shown),
              0);
    const RECT rect = rectInParent(dialog, banner);
    EXPECT_EQ(shown.bmWidth, rect.right - rect.left);
    EXPECT_EQ(shown.bmHeight, rect.bottom - rect.top);
}

// The title's font is the dialog's own in bold, and bold as the title is
// drawn. (Wine's Tahoma Bold, which GDI realises with a weight of 700 at
// every size, draws the same pixels as the regular face from 16 pixels up,
// so its ink is not compared.)
void expectBoldTitle(HWND dialog) {
    HWND title = GetDlgItem(dialog, IDC_TITLE);
    const LOGFONTW dialogFont = logFontOf(fontOf(dialog));
    const LOGFONTW titleFont = logFontOf(fontOf(title));
    EXPECT_EQ(titleFont.lfWeight, FW_BOLD);
    EXPECT_EQ(titleFont.lfHeight, dialogFont.lfHeight);
    EXPECT_EQ(std::wstring(titleFont.lfFaceName), std::wstring(dialogFont.lfFaceName));

    HDC context = GetDC(title);
    HGDIOBJ previous = SelectObject(context, fontOf(title));
    TEXTMETRICW metrics = {};
    GetTextMetricsW(context, &metrics);
    wchar_t face[LF_FACESIZE] = {};
    GetTextFaceW(context, LF_FACESIZE, face);
    SelectObject(context, previous);
    ReleaseDC(title, context);
    EXPECT_GE(metrics.tmWeight, FW_BOLD) << "the font drawn: " << ::testing::PrintToString(std::wstring(face));
}

// The size of a text as the dialog draws it into the control, in the
// control's font: DrawText's format 0, an ampersand taken as a prefix.
SIZE drawnTextSize(HWND control, const std::wstring& text) {
    HDC context = GetDC(control);
    HGDIOBJ previous = SelectObject(context, fontOf(control));
    RECT rect = {};
    DrawTextW(context, text.c_str(), -1, &rect, DT_CALCRECT);
    SelectObject(context, previous);
    ReleaseDC(control, context);
    return {rect.right - rect.left, rect.bottom - rect.top};
}

void pumpMessages() {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

// The dialog in this process, as skin.exe opens it on a package.
class OpenDialog {
public:
    explicit OpenDialog(const std::wstring& packagePath) : path_(packagePath) {
        dialog_ = CreateDialogParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_INSTALLER), nullptr,
                                     installerDialogProc, reinterpret_cast<LPARAM>(path_.c_str()));
        pumpMessages();
    }
    ~OpenDialog() {
        if (dialog_ != nullptr) DestroyWindow(dialog_);
    }
    OpenDialog(const OpenDialog&) = delete;
    OpenDialog& operator=(const OpenDialog&) = delete;

    HWND get() const { return dialog_; }

private:
    std::wstring path_;
    HWND dialog_ = nullptr;
};

class DialogScaling : public ::testing::Test {
protected:
    ScratchFolder folder{L"scaling"};
    const std::wstring package = folder / L"Blue Steel.sks";

    void SetUp() override {
        ASSERT_TRUE(writeZip(package, {{"manifest.xml", manifestXml(R"(name="Blue Steel" version="1.2" )"
                                                                    R"(author="Ann" updatedby="Bo")")},
                                       {"a.png", "image a"}}));
    }
};

TEST_F(DialogScaling, OpensAtThePrefixDpi) {
    const int dpi = expectedDpi();
    ASSERT_EQ(systemDpi(), dpi) << "the prefix's LogPixels";
    OpenDialog dialog(package);
    ASSERT_NE(dialog.get(), nullptr);

    // Wine makes every process per-monitor aware, whatever its manifest
    // says, so only the window's DPI is checked here. Windows 7 lacks the call.
    using GetDpi = UINT(WINAPI*)(HWND);
    const auto windowDpi = reinterpret_cast<GetDpi>(
        reinterpret_cast<void (*)()>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
    ASSERT_NE(windowDpi, nullptr);
    EXPECT_EQ(windowDpi(dialog.get()), static_cast<UINT>(dpi));

    // Laid out in dialog units of its 8-point font at this DPI.
    EXPECT_EQ(logFontOf(fontOf(dialog.get())).lfHeight, -MulDiv(8, dpi, 72));
    RECT template_ = {0, 0, 292, 135};
    MapDialogRect(dialog.get(), &template_);
    EXPECT_EQ(clientRect(dialog.get()).right, template_.right);

    expectBannerAcrossTheTop(dialog.get());
    expectBoldTitle(dialog.get());
}

TEST_F(DialogScaling, EveryTextFitsItsControl) {
    OpenDialog dialog(package);
    ASSERT_NE(dialog.get(), nullptr);
    // Each text the dialog may show in the control, the longest ones included.
    const struct {
        int id;
        std::wstring text;
    } texts[] = {
        {IDC_TITLE, L"Blue Steel 1.2"},
        {IDC_TITLE, L"Unknown Skin"},
        {IDC_AUTHORS, L"By Ann; Updated by Bo"},
        {IDC_AUTHORS, L"Unknown Author"},
        {IDC_STATUS, L"Ready to install"},
        {IDC_STATUS, L"Please verify the skin is a valid Vontara Skin and try again."},
        {IDC_STATUS, L"An error occurred extracting the skin.  Please try again."},
        {IDC_STATUS, L"Skin successfully installed."},
        {IDC_STATUS, L"Language successfully installed."},
        {IDC_STATUS, L"The disk is too full for the skin. Free some space and try again."},
        {IDC_STATUS, L"The disk is too full for the language. Free some space and try again."},
        {IDC_STATUS, L"Vontara has no Languages folder. Start or reinstall it, then try again."},
        {IDC_SELECT, L"Select &Skin"},
        {IDC_SELECT, L"Configure &Language..."},
        {IDC_INSTALL, L"&Install"},
        {IDOK, L"&Close"},
    };
    for (const auto& t : texts) {
        SCOPED_TRACE(::testing::PrintToString(t.text));
        HWND control = GetDlgItem(dialog.get(), t.id);
        const SIZE text = drawnTextSize(control, t.text);
        const RECT room = clientRect(control);
        EXPECT_LE(text.cx, room.right) << "wide";
        EXPECT_LE(text.cy, room.bottom) << "high";
    }
}

TEST_F(DialogScaling, DpiChangeDrawsTheBannerAndTheTitleAgain) {
    OpenDialog dialog(package);
    ASSERT_NE(dialog.get(), nullptr);
    RECT before = {};
    GetWindowRect(dialog.get(), &before);

    // Without a rectangle nothing moves.
    SendMessageW(dialog.get(), WM_DPICHANGED, MAKEWPARAM(192, 192), 0);
    pumpMessages();
    RECT unmoved = {};
    GetWindowRect(dialog.get(), &unmoved);
    EXPECT_TRUE(EqualRect(&unmoved, &before));

    // A move to a monitor at twice the DPI: Windows suggests a rectangle;
    // when the handler returns, the dialog manager gives every control the
    // dialog's new font in place of its own, the title's bold one included.
    RECT suggested = {before.left + 20, before.top + 10, before.left + 20 + 2 * (before.right - before.left),
                      before.top + 10 + 2 * (before.bottom - before.top)};
    const UINT dpi = static_cast<UINT>(2 * expectedDpi());
    SendMessageW(dialog.get(), WM_DPICHANGED, MAKEWPARAM(dpi, dpi), reinterpret_cast<LPARAM>(&suggested));
    SendDlgItemMessageW(dialog.get(), IDC_TITLE, WM_SETFONT, reinterpret_cast<WPARAM>(fontOf(dialog.get())), 0);
    pumpMessages();

    RECT after = {};
    GetWindowRect(dialog.get(), &after);
    EXPECT_TRUE(EqualRect(&after, &suggested))
        << after.left << "," << after.top << " " << after.right << "," << after.bottom;
    // Wine lays no control out again: the panel stays where it was.
    expectBannerAcrossTheTop(dialog.get());
    expectBoldTitle(dialog.get());
}

// A version 6 static keeps a copy of its own of a bitmap with alpha and
// returns the copy from the next STM_SETIMAGE; whoever sets the images must
// delete it (STM_SETIMAGE's remarks in the platform documentation). The
// banner's own bitmaps have no alpha, so this subclass hands the banner, in
// place of each, one of the same size that has: Wine's static then keeps
// copies as Windows' does. It notes each copy the banner showed.
struct BannerCopies {
    std::vector<HGDIOBJ> shown;           // what the banner showed after each bitmap
    std::vector<HBITMAP> handedToBanner;  // the bitmaps with alpha, the test's own
};
BannerCopies bannerCopies;

HBITMAP bitmapWithAlpha(HBITMAP like) {
    BITMAP size = {};
    if (GetObjectW(like, sizeof size, &size) == 0) return nullptr;
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = size.bmWidth;
    info.bmiHeader.biHeight = size.bmHeight;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (bitmap == nullptr) return nullptr;
    auto* pixels = static_cast<std::uint32_t*>(bits);
    std::fill(pixels, pixels + size.bmWidth * size.bmHeight, 0x80204060u);  // half transparent blue
    return bitmap;
}

LRESULT CALLBACK copyingBannerProc(HWND banner, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR) {
    if (message == STM_SETIMAGE && wParam == IMAGE_BITMAP && lParam != 0) {
        HBITMAP withAlpha = bitmapWithAlpha(reinterpret_cast<HBITMAP>(lParam));
        bannerCopies.handedToBanner.push_back(withAlpha);
        const LRESULT previous = DefSubclassProc(banner, message, wParam, reinterpret_cast<LPARAM>(withAlpha));
        bannerCopies.shown.push_back(reinterpret_cast<HGDIOBJ>(SendMessageW(banner, STM_GETIMAGE, IMAGE_BITMAP, 0)));
        return previous;
    }
    return DefSubclassProc(banner, message, wParam, lParam);
}

TEST_F(DialogScaling, BitmapsTheBannerCopiedAreDeleted) {
    constexpr int kDpiChanges = 3;
    bannerCopies = {};
    {
        OpenDialog dialog(package);
        ASSERT_NE(dialog.get(), nullptr);
        HWND banner = bannerOf(dialog.get());
        ASSERT_NE(banner, nullptr);
        ASSERT_TRUE(SetWindowSubclass(banner, copyingBannerProc, 1, 0));
        for (int i = 0; i < kDpiChanges; ++i) {
            RECT same = {};  // another monitor of the same DPI
            GetWindowRect(dialog.get(), &same);
            const UINT dpi = static_cast<UINT>(expectedDpi());
            SendMessageW(dialog.get(), WM_DPICHANGED, MAKEWPARAM(dpi, dpi), reinterpret_cast<LPARAM>(&same));
            pumpMessages();
        }
        ASSERT_EQ(bannerCopies.shown.size(), static_cast<std::size_t>(kDpiChanges)) << "the banner was drawn again";
        for (std::size_t i = 0; i < bannerCopies.shown.size(); ++i) {
            SCOPED_TRACE(i);
            ASSERT_NE(bannerCopies.shown[i], bannerCopies.handedToBanner[i]) << "the banner shows a copy";
            const bool current = i + 1 == bannerCopies.shown.size();
            EXPECT_EQ(GetObjectType(bannerCopies.shown[i]), current ? static_cast<DWORD>(OBJ_BITMAP) : 0u)
                << (current ? "the copy shown lives" : "a copy no longer shown was deleted");
        }
        expectBannerAcrossTheTop(dialog.get());
    }
    EXPECT_EQ(GetObjectType(bannerCopies.shown.back()), 0u) << "the last copy went with the dialog";
    for (HBITMAP bitmap : bannerCopies.handedToBanner) DeleteObject(bitmap);
}

// skin.exe itself, as the user sees it at this DPI.
TEST_F(DialogScaling, TheProgramsBannerSpansItsDialog) {
    ChildProcess skin(quoted(binPath(L"skin.exe")) + L" " + quoted(package));
    HWND dialog = waitForWindow(skin.id(), L"#32770", nullptr, 60000);
    ASSERT_NE(dialog, nullptr);
    HWND banner = bannerOf(dialog);
    ASSERT_NE(banner, nullptr);
    expectBannerPlace(dialog, banner);
    PostMessageW(dialog, WM_CLOSE, 0, 0);
    EXPECT_TRUE(skin.wait(15000));
}

// A bitmap that one device context holds cannot be selected into another:
// drawPicture leaves neither the picture nor the drawing held by a context
// of its own. (Wine counts no handles or GDI objects of a process, so a
// context released but left holding nothing is not seen here.)
TEST(DrawPicture, DrawsAtTheSizeAndLeavesBothBitmapsFree) {
    HDC screen = GetDC(nullptr);
    ASSERT_NE(screen, nullptr);
    HBITMAP picture = CreateCompatibleBitmap(screen, 40, 20);
    ReleaseDC(nullptr, screen);
    ASSERT_NE(picture, nullptr);

    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        HBITMAP drawn = drawPicture(picture, SIZE{17, 9});
        ASSERT_NE(drawn, nullptr);
        BITMAP size = {};
        ASSERT_EQ(GetObjectW(drawn, sizeof size, &size), static_cast<int>(sizeof size));
        EXPECT_EQ(size.bmWidth, 17);
        EXPECT_EQ(size.bmHeight, 9);
        for (HBITMAP bitmap : {picture, drawn}) {
            HDC context = CreateCompatibleDC(nullptr);
            ASSERT_NE(context, nullptr);
            const HGDIOBJ previous = SelectObject(context, bitmap);
            EXPECT_NE(previous, nullptr) << "still held by another context";
            if (previous != nullptr) SelectObject(context, previous);
            DeleteDC(context);
        }
        DeleteObject(drawn);
    }
    EXPECT_EQ(drawPicture(picture, SIZE{0, 9}), nullptr);
    EXPECT_EQ(drawPicture(nullptr, SIZE{17, 9}), nullptr);
    DeleteObject(picture);
}

}  // namespace
