#include "bridge/CallerCheck.h"

#include "bridge/ExtensionIdentity.h"

namespace bridge {

bool isKnownCaller(const std::vector<std::wstring>& arguments) {
    if (arguments.empty()) return false;
    if (arguments[0] == kChromiumOrigin) return true;
    return arguments.size() >= 2 && arguments[1] == kFirefoxExtensionId;
}

}  // namespace bridge
