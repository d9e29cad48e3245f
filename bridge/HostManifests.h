// The two host manifests that tell the browsers where the host is and which
// extension may start it: one for Chromium-family browsers (allowed_origins),
// one for Firefox (allowed_extensions). Pure text building.
#pragma once

#include <string>

namespace bridge {

// The manifests' UTF-8 JSON for a host at hostPath (a full path, UTF-16 text
// that converts to UTF-8: see HostRegistration).
std::string chromiumHostManifest(const std::string& hostPathUtf8);
std::string firefoxHostManifest(const std::string& hostPathUtf8);

}  // namespace bridge
