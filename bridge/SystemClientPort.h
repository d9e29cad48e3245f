// The client as this machine has it: its settings in the registry and the
// shell's hand-off to its URL handler, with this process's bound.
#pragma once

#include "bridge/ClientPort.h"

namespace bridge {

class SystemClientPort : public ClientPort {
public:
    bool isEnabled() override;
    std::wstring captureList() override;
    std::size_t handOffLimit() override;
    bool handOff(const std::wstring& link) override;
};

}  // namespace bridge
