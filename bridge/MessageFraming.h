// The native-messaging frame: a 32-bit length in native byte order, then that
// many bytes of UTF-8 JSON. Reading works over any byte source that may
// return fewer bytes than asked for, as a pipe does.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "bridge/ByteStreams.h"

namespace bridge {

// The largest message the host takes; a longer one ends the session.
constexpr std::uint32_t kMaxMessageBytes = 64 * 1024;

enum class FrameResult {
    Message,         // body holds one whole message
    End,             // the input ended between messages
    LengthCutShort,  // the input ended inside a length
    BodyCutShort,    // the input ended inside a message
    TooLong,         // the length exceeds kMaxMessageBytes; nothing of the body was read
};

// Reads the next frame. body is cleared first and holds the message only on
// FrameResult::Message.
FrameResult readFrame(ByteSource& source, std::string& body);

// The frame that carries body (which must fit a 32-bit length).
std::string frameMessage(std::string_view body);

}  // namespace bridge
