// What a request may ask of the hook: its two settings, read afresh at each
// call, and the hand-off of a link to the client. The program uses the hook's
// own functions (SystemHookPort); tests put their own behind it.
#pragma once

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
