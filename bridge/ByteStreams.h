// The two ends of the host's session: the bytes that come in and the bytes
// that go out. StdioChannel puts them on the process's standard handles;
// tests and the fuzz target put them in memory.
#pragma once

#include <cstddef>

namespace bridge {

class ByteSource {
public:
    virtual ~ByteSource() = default;
    // Up to size bytes into data; 0 only at the end of the input (or on an
    // error, which ends it too). It may return fewer bytes than asked for, as
    // a pipe does.
    virtual std::size_t read(char* data, std::size_t size) = 0;
};

class ByteSink {
public:
    virtual ~ByteSink() = default;
    // Whether all size bytes were written.
    virtual bool write(const char* data, std::size_t size) = 0;
};

}  // namespace bridge
