// The host's byte streams in memory, for the tests and the fuzz target: a
// source that hands out its bytes in pieces of at most `piece` bytes, as a
// pipe may, and a sink that keeps what is written. Header-only, so that the
// host build of the fuzz target takes it as the Windows tests do.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <limits>
#include <string>
#include <utility>

#include "bridge/ByteStreams.h"

namespace bridge_tests {

class PieceSource : public bridge::ByteSource {
public:
    explicit PieceSource(std::string bytes, std::size_t piece = std::numeric_limits<std::size_t>::max())
        : bytes_(std::move(bytes)), piece_(piece) {}
    std::size_t read(char* data, std::size_t size) override {
        const std::size_t n = std::min({size, piece_, bytes_.size() - at_});
        std::memcpy(data, bytes_.data() + at_, n);
        at_ += n;
        return n;
    }
    std::size_t consumed() const { return at_; }

private:
    std::string bytes_;
    std::size_t piece_;
    std::size_t at_ = 0;
};

class StringSink : public bridge::ByteSink {
public:
    std::string bytes;
    bool write(const char* data, std::size_t size) override {
        bytes.append(data, size);
        return true;
    }
};

}  // namespace bridge_tests
