#include "bridge/StdioChannel.h"

#include <algorithm>

namespace bridge {

std::size_t HandleSource::read(char* data, std::size_t size) {
    DWORD got = 0;
    // A broken pipe (the browser has gone) ends the input like its end.
    if (!ReadFile(handle_, data, static_cast<DWORD>(std::min<std::size_t>(size, 1 << 20)), &got, nullptr)) return 0;
    return got;
}

bool HandleSink::write(const char* data, std::size_t size) {
    while (size > 0) {
        DWORD written = 0;
        if (!WriteFile(handle_, data, static_cast<DWORD>(std::min<std::size_t>(size, 1 << 20)), &written, nullptr) ||
            written == 0) {
            return false;
        }
        data += written;
        size -= written;
    }
    return true;
}

}  // namespace bridge
