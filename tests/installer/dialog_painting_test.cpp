// What the installer dialog paints while Install runs. The dialog is made in
// this process from skin.exe's own template and procedure; a wrapper of the
// procedure records each painting of the status with the text it drew, a
// subclass of the progress bar each painting of the bar with its position,
// and the window's pixels show what is left on the screen.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "installer/InstallerDialog.h"
#include "tests/support/InProcessDialog.h"
#include "installer/InstallerState.h"
#include "tests/support/RegistrySandbox.h"
#include "tests/support/ScratchFolder.h"
#include "common/VontaraClient.h"
#include "tests/support/WindowDriver.h"
#include "tests/support/ZipFixture.h"
#include "installer/res/resource.h"

namespace {

using namespace testing_support;

struct Paintings {
    std::vector<std::wstring> status;  // the text of each painting
    std::vector<int> bar;              // the position at each painting
};
Paintings paintings;

INT_PTR CALLBACK recordingDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_DRAWITEM && wParam == IDC_STATUS) {
        paintings.status.push_back(windowText(reinterpret_cast<const DRAWITEMSTRUCT*>(lParam)->hwndItem));
    }
    return installerDialogProc(dialog, message, wParam, lParam);
}

LRESULT CALLBACK recordingBarProc(HWND bar, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR) {
    if (message == WM_PAINT) paintings.bar.push_back(static_cast<int>(SendMessageW(bar, PBM_GETPOS, 0, 0)));
    return DefSubclassProc(bar, message, wParam, lParam);
}

// Records the bar's paintings while it lives; set before the dialog shows.
class BarRecording {
public:
    explicit BarRecording(HWND bar) : bar_(bar) { SetWindowSubclass(bar_, recordingBarProc, 1, 0); }
    ~BarRecording() { RemoveWindowSubclass(bar_, recordingBarProc, 1); }
    BarRecording(const BarRecording&) = delete;
    BarRecording& operator=(const BarRecording&) = delete;

private:
    HWND bar_;
};

RECT placeInDialog(HWND dialog, HWND control) {
    RECT place = {};
    GetWindowRect(control, &place);
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&place), 2);
    return place;
}

// How many pixels of a rectangle of the dialog's client area show anything
// but white, as the dialog's window holds them: what the user sees there.
int inkedPixels(HWND dialog, const RECT& place) {
    const int width = place.right - place.left;
    const int height = place.bottom - place.top;
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;  // top-down rows
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    HDC window = GetDC(dialog);
    void* bits = nullptr;
    HBITMAP copy = CreateDIBSection(window, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HDC memory = CreateCompatibleDC(window);
    const HGDIOBJ previous = SelectObject(memory, copy);
    const bool copied = copy != nullptr && BitBlt(memory, 0, 0, width, height, window, place.left, place.top, SRCCOPY);
    int count = 0;
    if (copied) {
        const auto* pixels = static_cast<const std::uint32_t*>(bits);
        count = static_cast<int>(std::count_if(pixels, pixels + width * height,
                                               [](std::uint32_t pixel) { return (pixel & 0xFFFFFF) != 0xFFFFFF; }));
    }
    SelectObject(memory, previous);
    DeleteDC(memory);
    if (copy != nullptr) DeleteObject(copy);
    ReleaseDC(dialog, window);
    EXPECT_TRUE(copied) << "the dialog's pixels could be read";
    return count;
}

class DialogPainting : public ::testing::Test {
protected:
    RegistrySandbox sandbox;  // the client's key names the scratch installation
    ScratchFolder client{L"client"};
    ScratchFolder packages{L"packages"};

    void SetUp() override {
        writeString(HKEY_CURRENT_USER, vontara::kClientKey, vontara::kInstallPathValue, client.path());
        ASSERT_TRUE(CreateDirectoryW((client / L"Skins").c_str(), nullptr));
    }
};

// Repainting the status for each entry cost more than extracting a small
// one: during Install each control repaints at most once a frame, and both
// end on the final text and position.
TEST_F(DialogPainting, InstallRepaintsAtMostOnceAFrameAndShowsTheEnd) {
    constexpr int kEntries = 400;
    std::vector<ZipEntry> entries{{"busy.xml", manifestXml(R"(name="Busy")")}};
    for (int i = 1; i < kEntries; ++i) entries.emplace_back("file" + std::to_string(i) + ".txt", "data");
    const std::wstring package = packages / L"busy.sks";

    const struct {
        const char* what;
        int badChecksumEntry;  // an entry whose data fails its checksum, or -1
        std::wstring finalStatus;
    } cases[] = {
        {"installed", -1, L"Skin successfully installed."},
        {"failed half-way", 200, L"An error occurred extracting the skin.  Please try again."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        removeTree(client / L"Skins\\Busy");
        ASSERT_TRUE(writeZip(package, entries));
        // Inspection leaves checksums to extraction, so the package opens.
        if (c.badChecksumEntry >= 0) {
            ASSERT_TRUE(
                patchZipField(package, static_cast<std::size_t>(c.badChecksumEntry), ZipField::Crc, 0x12345678));
        }
        resetInstallerState();
        const InProcessDialog shown(package, recordingDialogProc);
        ASSERT_NE(shown.dialog(), nullptr);
        const BarRecording recording(shown.item(IDC_PROGRESS));
        shown.show();
        ASSERT_FALSE(paintings.status.empty()) << "the status was painted when the dialog showed";
        paintings = {};

        const auto start = std::chrono::steady_clock::now();
        shown.install();
        const auto elapsed = std::chrono::steady_clock::now() - start;

        ASSERT_FALSE(paintings.status.empty());
        ASSERT_FALSE(paintings.bar.empty());
        EXPECT_EQ(paintings.status.back(), c.finalStatus);
        EXPECT_EQ(paintings.bar.back(), kEntries);
        EXPECT_TRUE(std::any_of(paintings.status.begin(), paintings.status.end(), [](const std::wstring& text) {
            return text.rfind(L"Installing (", 0) == 0;
        })) << "the entries being installed were shown";
        EXPECT_TRUE(std::any_of(paintings.bar.begin(), paintings.bar.end(), [](int position) {
            return position > 0 && position < kEntries;
        })) << "the bar was shown on its way";
        // One painting a frame, and the last state once more at the end.
        const auto frames = static_cast<std::size_t>(elapsed / std::chrono::milliseconds(16));
        EXPECT_LE(paintings.status.size(), frames + 3);
        EXPECT_LE(paintings.bar.size(), frames + 3);
    }
}

// An entry whose name holds a right-to-left override (U+202E) would reverse
// the rest of its status line: the name stands isolated (U+2068 ... U+2069)
// in the last status shown before the end.
TEST_F(DialogPainting, EntryNameWithAnOverrideIsIsolatedInTheStatus) {
    const std::wstring package = packages / L"override.sks";
    ASSERT_TRUE(writeZip(package, {{"override.xml", manifestXml(R"(name="Override")")},
                                   {"images/a\xE2\x80\xAE"
                                    "gnp.exe",
                                    "data"}}));
    resetInstallerState();
    const InProcessDialog shown(package, recordingDialogProc);
    ASSERT_NE(shown.dialog(), nullptr);
    shown.show();
    paintings = {};
    shown.install();
    ASSERT_EQ(shown.status(), L"Skin successfully installed.");
    ASSERT_GE(paintings.status.size(), 2u);
    EXPECT_EQ(paintings.status[paintings.status.size() - 2], L"Installing (\u2068a\u202Egnp.exe\u2069)...");
}

// The white panel lies under the title, the authors, the bar and the status.
// Install pressed at once (it is the default button, so Enter does it) runs
// before the dialog's first paintings, which then come after the bar's and
// the status's last: the panel must not paint over them.
TEST_F(DialogPainting, InstallPressedAtOnceLeavesTheDetailsOverThePanel) {
    const std::wstring package = packages / L"quick.sks";
    ASSERT_TRUE(writeZip(package, {{"quick.xml", manifestXml(R"(name="Quick" version="1.0" author="Ann")")},
                                   {"a.txt", "data"}}));
    resetInstallerState();
    const InProcessDialog dialog(package);
    ASSERT_NE(dialog.dialog(), nullptr);
    ShowWindow(dialog.dialog(), SW_SHOWNORMAL);  // nothing painted yet
    dialog.install();
    ASSERT_EQ(dialog.status(), L"Skin successfully installed.");

    const struct {
        int id;
        const char* what;
        double inkedShare;  // the least share of the control's pixels not white
    } controls[] = {
        {IDC_TITLE, "the title's text", 0.001},
        {IDC_AUTHORS, "the authors' text", 0.001},
        {IDC_PROGRESS, "the full bar", 0.5},
        {IDC_STATUS, "the status's text", 0.001},
    };
    for (const auto& c : controls) {
        SCOPED_TRACE(c.what);
        const RECT place = placeInDialog(dialog.dialog(), dialog.item(c.id));
        const int pixels = (place.right - place.left) * (place.bottom - place.top);
        ASSERT_GT(pixels, 0);
        EXPECT_GT(inkedPixels(dialog.dialog(), place), static_cast<int>(c.inkedShare * pixels))
            << "of " << pixels << " pixels";
    }
    // ... and the panel is still white beside them: its margin left of them.
    RECT margin = placeInDialog(dialog.dialog(), dialog.item(IDC_PANEL));
    margin.right = placeInDialog(dialog.dialog(), dialog.item(IDC_TITLE)).left;
    ASSERT_LT(margin.left, margin.right);
    EXPECT_EQ(inkedPixels(dialog.dialog(), margin), 0);
}

}  // namespace
