// What a request may ask of the hook: its two settings, read afresh at each
// call, and the hand-off of a link to the client; and the clock that a
// capture's deadline is read against. The program uses the hook's own
// functions (SystemHookPort) and the system's clock; tests put their own
// behind it.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace bridge {

class HookPort {
public:
    virtual ~HookPort() = default;
    virtual bool isEnabled() = 0;
    virtual std::wstring captureList() = 0;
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

// The hook's settings in the registry and its shell hand-off, which reports
// whether the shell accepted the link.
class SystemHookPort : public HookPort {
public:
    bool isEnabled() override;
    std::wstring captureList() override;
    bool handOff(const std::wstring& link) override;
};

}  // namespace bridge
