// What a request may ask of the client: its two settings, read afresh at each
// call, and the hand-off of a link to it with the bound of that hand-off; and
// the clock that a capture's deadline is read against. The program uses the
// registry, the shell and the system's clock (SystemClientPort); tests put
// their own behind it.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

namespace bridge {

class ClientPort {
public:
    virtual ~ClientPort() = default;
    // The client's switch and capture list.
    virtual bool isEnabled() = 0;
    virtual std::wstring captureList() = 0;
    // The longest text the hand-off gives the shell, in UTF-16 units: a link
    // whose hand-off text is longer is neither captured nor handed off.
    virtual std::size_t handOffLimit() = 0;
    // Whether the link was handed to the client: false when the bound refuses
    // it or the shell does (no handler of the scheme), so that the browser
    // keeps its download.
    virtual bool handOff(const std::wstring& link) = 0;
    // Now in Unix milliseconds, the clock of the extension's deadlines: the
    // browser's Date.now() reads the same system clock of the same machine.
    // The system's unless a test sets its own.
    virtual std::int64_t unixTimeMs() {
        using namespace std::chrono;
        return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
    }
};

}  // namespace bridge
