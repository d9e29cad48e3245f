// When a control that changes faster than the display repaints, on changes
// at times given by the test.
#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "installer/FramePacer.h"

namespace {

using std::chrono::microseconds;

struct Change {
    long long atMicroseconds;
    bool repaints;
};

TEST(FramePacer, RepaintsAtMostOnceAFrame) {
    const struct {
        const char* what;
        std::vector<Change> changes;
    } cases[] = {
        {"the first change repaints at once, whenever it comes", {{5'000'000, true}}},
        {"changes within a frame of the repaint wait", {{0, true}, {1, false}, {16'000, false}, {16'666, false}}},
        {"a frame after the repaint, a change repaints", {{0, true}, {16'667, true}, {33'333, false}, {33'334, true}}},
        // The frame runs from the last repaint, not from the last change:
        // a steady stream of changes still repaints every frame.
        {"a change every 5 ms repaints every fourth",
         {{0, true},
          {5'000, false},
          {10'000, false},
          {15'000, false},
          {20'000, true},
          {25'000, false},
          {30'000, false},
          {35'000, false},
          {40'000, true}}},
        {"changes far apart each repaint", {{0, true}, {1'000'000, true}, {1'000'001, false}, {3'000'000, true}}},
        {"a clock that went back starts afresh", {{100'000, true}, {50'000, true}, {60'000, false}, {66'667, true}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FramePacer pacer;
        for (const Change& change : c.changes) {
            SCOPED_TRACE(change.atMicroseconds);
            EXPECT_EQ(pacer.repaintDue(microseconds(change.atMicroseconds)), change.repaints);
        }
    }
}

TEST(FramePacer, TheFrameCanBeChosen) {
    FramePacer pacer(microseconds(100));
    EXPECT_TRUE(pacer.repaintDue(microseconds(0)));
    EXPECT_FALSE(pacer.repaintDue(microseconds(99)));
    EXPECT_TRUE(pacer.repaintDue(microseconds(100)));
}

}  // namespace
