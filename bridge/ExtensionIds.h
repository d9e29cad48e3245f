// The Chromium-family extensions the host accepts: the development ID of
// ExtensionIdentity.h first, then the IDs that the stores assigned, given when
// the build is configured (VONTARA_STORE_EXTENSION_IDS). The list is generated
// (cmake/ExtensionIds.cmake), so that the caller check and the host manifests
// name the same extensions. Firefox's add-on id is the manifest's own on every
// channel, addons.mozilla.org included: kFirefoxExtensionId alone.
#pragma once

#include <cstddef>

namespace bridge {

// A fixed list of NUL-terminated texts.
struct IdentityList {
    const wchar_t* const* first;
    std::size_t size;
    const wchar_t* const* begin() const { return first; }
    const wchar_t* const* end() const { return first + size; }
};

// Each as Chromium names the caller on the host's command line
// ("chrome-extension://ID/"), the development one first.
IdentityList acceptedChromiumOrigins();

}  // namespace bridge
