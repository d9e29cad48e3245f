// When a control that changes faster than the display refreshes repaints: at
// a change that comes at least one frame after its last repaint. A run of
// changes then costs at most one repaint a frame, and the first change of a
// run shows at once; what is left unpainted when the changes stop is the
// caller's to paint.
#pragma once

#include <chrono>
#include <optional>

class FramePacer {
public:
    // One frame of a 60 Hz display.
    static constexpr std::chrono::microseconds kDisplayFrame{16667};

    explicit FramePacer(std::chrono::microseconds frame = kDisplayFrame) : frame_(frame) {}

    // A change at `now`, read from any steady clock: whether to repaint for
    // it now. A true answer counts as the repaint.
    bool repaintDue(std::chrono::microseconds now);

private:
    std::chrono::microseconds frame_;
    std::optional<std::chrono::microseconds> lastRepaint_;
};
