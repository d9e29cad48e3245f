#include "bridge/CallerCheck.h"

#include "bridge/ExtensionIdentity.h"
#include "bridge/ExtensionIds.h"

namespace bridge {

bool isKnownCaller(const std::vector<std::wstring>& arguments) {
    if (arguments.empty()) return false;
    for (const wchar_t* origin : acceptedChromiumOrigins()) {
        if (arguments[0] == origin) return true;
    }
    return arguments.size() >= 2 && arguments[1] == kFirefoxExtensionId;
}

}  // namespace bridge
