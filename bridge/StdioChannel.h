// The session's ends on the process's standard input and output. The handles
// are used directly, so no run-time text mode can touch a byte.
#pragma once

#include <windows.h>

#include "bridge/ByteStreams.h"

namespace bridge {

class HandleSource : public ByteSource {
public:
    explicit HandleSource(HANDLE handle) : handle_(handle) {}
    std::size_t read(char* data, std::size_t size) override;

private:
    HANDLE handle_;
};

class HandleSink : public ByteSink {
public:
    explicit HandleSink(HANDLE handle) : handle_(handle) {}
    bool write(const char* data, std::size_t size) override;

private:
    HANDLE handle_;
};

}  // namespace bridge
