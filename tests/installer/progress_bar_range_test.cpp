// The dialog's progress bar over a package's entries, on a real progress bar
// control: its range, and where it stands after a step per entry, around the
// largest 16-bit count.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <cstdint>

#include "installer/ProgressBarRange.h"

namespace {

class Bar {
public:
    Bar() {
        INITCOMMONCONTROLSEX classes = {sizeof classes, ICC_PROGRESS_CLASS};
        InitCommonControlsEx(&classes);
        bar_ = CreateWindowExW(0, PROGRESS_CLASSW, nullptr, WS_POPUP, 0, 0, 200, 10, nullptr, nullptr,
                               GetModuleHandleW(nullptr), nullptr);
    }
    ~Bar() { DestroyWindow(bar_); }
    Bar(const Bar&) = delete;
    Bar& operator=(const Bar&) = delete;

    HWND get() const { return bar_; }
    int low() const { return static_cast<int>(SendMessageW(bar_, PBM_GETRANGE, TRUE, 0)); }
    int high() const { return static_cast<int>(SendMessageW(bar_, PBM_GETRANGE, FALSE, 0)); }
    int position() const { return static_cast<int>(SendMessageW(bar_, PBM_GETPOS, 0, 0)); }
    // As the dialog moves it: a step of 1 for each entry.
    void step(std::uint32_t times) const {
        SendMessageW(bar_, PBM_SETSTEP, 1, 0);
        for (std::uint32_t i = 0; i < times; ++i) SendMessageW(bar_, PBM_STEPIT, 0, 0);
    }
    void moveTo(int position) const { SendMessageW(bar_, PBM_SETPOS, position, 0); }

private:
    HWND bar_ = nullptr;
};

// Up to 65,535 entries as ever; beyond, a range of the whole count, where
// the low 16 bits gave 65,536 entries an empty bar and 65,537 a bar of 1.
// Each entry steps by one (the steps between are the same and are skipped),
// the last fills the bar, and a step past the end starts it over.
TEST(ProgressBarRange, OneStepPerEntryAroundTheLargest16BitCount) {
    for (const std::uint32_t entries : {1u, 3u, 65535u, 65536u, 65537u, 200000u}) {
        SCOPED_TRACE(entries);
        const Bar bar;
        ASSERT_NE(bar.get(), nullptr);
        setEntryRange(bar.get(), entries);
        EXPECT_EQ(bar.low(), 0);
        EXPECT_EQ(bar.high(), static_cast<int>(entries));
        EXPECT_EQ(entryRangeEnd(entries), static_cast<int>(entries));

        bar.step(1);
        EXPECT_EQ(bar.position(), 1) << "the first entry";
        bar.moveTo(static_cast<int>(entries / 2));
        bar.step(1);
        EXPECT_EQ(bar.position(), static_cast<int>(entries / 2 + 1)) << "half way";
        bar.moveTo(static_cast<int>(entries - 1));
        bar.step(1);
        EXPECT_EQ(bar.position(), static_cast<int>(entries)) << "full after the last entry";
        bar.step(1);
        EXPECT_LT(bar.position(), static_cast<int>(entries)) << "starts over past the end";
    }
}

// A count no bar position holds (from a zip64 directory's count) ends the
// range at the largest position, and a full bar stands there.
TEST(ProgressBarRange, CountsBeyondTheLargestPositionEndThere) {
    for (const std::uint32_t entries : {0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(entries);
        const Bar bar;
        setEntryRange(bar.get(), entries);
        EXPECT_EQ(bar.low(), 0);
        EXPECT_EQ(bar.high(), 0x7FFFFFFF);
        EXPECT_EQ(entryRangeEnd(entries), 0x7FFFFFFF);
        SendMessageW(bar.get(), PBM_SETPOS, entryRangeEnd(entries), 0);
        EXPECT_EQ(bar.position(), bar.high());
    }
}

}  // namespace
