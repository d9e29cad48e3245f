// Who may start the host: the extension's fixed identities in both browser
// families, and the name under which both find the host.
#pragma once

#include "common/JoinedText.h"

namespace bridge {

// The native-messaging host name in both browsers' manifests and keys.
inline constexpr wchar_t kHostName[] = L"vontara.kemra_bridge";

// The Chromium-family development ID, of the unpacked extension: the first 32
// hex digits of the SHA-256 of the public key in extension/manifest.json
// ("key"), written with a-p for 0-f. The stores' packages leave the key out and
// get IDs of the stores' choosing: ExtensionIds.h lists all that are accepted.
inline constexpr wchar_t kChromiumExtensionId[] = L"bdcpkojmpcaegihobkadpacohjlckpod";
// How Chromium names the caller on the host's command line (and the manifest
// its allowed_origins): the scheme, the ID and a slash.
inline constexpr auto kChromiumOriginText = vontara::joinedText(L"chrome-extension://", kChromiumExtensionId, L"/");
inline constexpr const wchar_t* kChromiumOrigin = kChromiumOriginText.text;

// The Firefox add-on id (browser_specific_settings.gecko.id).
inline constexpr wchar_t kFirefoxExtensionId[] = L"web-hook@vontara";

}  // namespace bridge
