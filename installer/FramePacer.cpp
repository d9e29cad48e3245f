#include "installer/FramePacer.h"

bool FramePacer::repaintDue(std::chrono::microseconds now) {
    // A clock that went back starts a new run rather than holding every
    // repaint until it has caught up again.
    if (lastRepaint_ && now >= *lastRepaint_ && now - *lastRepaint_ < frame_) return false;
    lastRepaint_ = now;
    return true;
}
