#include "bridge/MessageFraming.h"

#include <cstring>

namespace bridge {

namespace {

// Fills size bytes; how many arrived before the input ended.
std::size_t readFully(ByteSource& source, char* data, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        const std::size_t got = source.read(data + done, size - done);
        if (got == 0) break;
        done += got;
    }
    return done;
}

}  // namespace

FrameResult readFrame(ByteSource& source, std::string& body) {
    body.clear();
    char prefix[sizeof(std::uint32_t)];
    const std::size_t got = readFully(source, prefix, sizeof prefix);
    if (got == 0) return FrameResult::End;
    if (got < sizeof prefix) return FrameResult::LengthCutShort;
    std::uint32_t length = 0;
    std::memcpy(&length, prefix, sizeof length);  // native byte order, as the browser writes it
    if (length > kMaxMessageBytes) return FrameResult::TooLong;
    body.resize(length);
    if (readFully(source, body.data(), length) < length) {
        body.clear();
        return FrameResult::BodyCutShort;
    }
    return FrameResult::Message;
}

std::string frameMessage(std::string_view body) {
    const auto length = static_cast<std::uint32_t>(body.size());
    std::string frame(sizeof length, '\0');
    std::memcpy(frame.data(), &length, sizeof length);
    frame.append(body);
    return frame;
}

}  // namespace bridge
