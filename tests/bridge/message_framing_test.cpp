// The native-messaging frame: reading over a source that hands out as few
// bytes as it likes, the ends of input, the cap; and writing.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "bridge/MessageFraming.h"
#include "tests/bridge/MemoryStreams.h"

namespace {

using bridge::FrameResult;
using bridge::kMaxMessageBytes;
using bridge_tests::PieceSource;

std::string lengthPrefix(std::uint32_t length) {
    std::string prefix(4, '\0');
    std::memcpy(prefix.data(), &length, 4);
    return prefix;
}

// Every frame of the input, then the result that ended it.
std::pair<std::vector<std::string>, FrameResult> readAll(const std::string& input, std::size_t piece) {
    PieceSource source(input, piece);
    std::vector<std::string> bodies;
    std::string body;
    for (;;) {
        const FrameResult result = bridge::readFrame(source, body);
        if (result != FrameResult::Message) return {bodies, result};
        bodies.push_back(body);
    }
}

TEST(MessageFraming, ReadsWholeMessagesWhateverThePiecesOfTheInput) {
    const std::string hello = "{\"type\":\"hello\"}";
    const std::string input = lengthPrefix(2) + "{}" + lengthPrefix(0) + lengthPrefix(16) + hello;
    for (std::size_t piece : {std::size_t{1}, std::size_t{3}, std::size_t{5}, input.size()}) {
        SCOPED_TRACE(piece);
        const auto [bodies, end] = readAll(input, piece);
        EXPECT_EQ(bodies, (std::vector<std::string>{"{}", "", hello}));
        EXPECT_EQ(end, FrameResult::End);
    }
}

TEST(MessageFraming, TellsWhereTheInputEnded) {
    const struct {
        const char* name;
        std::string input;
        std::size_t messages;
        FrameResult end;
    } cases[] = {
        {"no input", "", 0, FrameResult::End},
        {"one byte of a length", lengthPrefix(9).substr(0, 1), 0, FrameResult::LengthCutShort},
        {"three bytes of a length after a message", lengthPrefix(1) + "x" + lengthPrefix(9).substr(0, 3), 1,
         FrameResult::LengthCutShort},
        {"a length and no message", lengthPrefix(4), 0, FrameResult::BodyCutShort},
        {"a message one byte short", lengthPrefix(4) + "abc", 0, FrameResult::BodyCutShort},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto [bodies, end] = readAll(c.input, 2);
        EXPECT_EQ(bodies.size(), c.messages);
        EXPECT_EQ(end, c.end);
    }
}

TEST(MessageFraming, TakesMessagesUpTo64KiBAndReadsNothingOfALongerOne) {
    const std::string largest(kMaxMessageBytes, 'a');
    const auto [bodies, end] = readAll(lengthPrefix(kMaxMessageBytes) + largest, 4096);
    ASSERT_EQ(bodies.size(), 1u);
    EXPECT_EQ(bodies[0], largest);
    EXPECT_EQ(end, FrameResult::End);

    for (std::uint32_t length : {kMaxMessageBytes + 1, 0xFFFFFFFFu}) {
        SCOPED_TRACE(length);
        PieceSource source(lengthPrefix(length) + std::string(100, 'b'), 1000);
        std::string body = "stale";
        EXPECT_EQ(bridge::readFrame(source, body), FrameResult::TooLong);
        EXPECT_EQ(body, "");
        EXPECT_EQ(source.consumed(), 4u);
    }
}

TEST(MessageFraming, WritesTheLengthInNativeByteOrder) {
    EXPECT_EQ(bridge::frameMessage("{\"captured\":true}"), std::string("\x11\0\0\0", 4) + "{\"captured\":true}");
    EXPECT_EQ(bridge::frameMessage(""), std::string(4, '\0'));
    const std::string big(300, 'z');
    EXPECT_EQ(bridge::frameMessage(big).substr(0, 4), std::string("\x2C\x01\0\0", 4));
}

}  // namespace
