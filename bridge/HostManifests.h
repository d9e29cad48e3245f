// The two host manifests that tell the browsers where the host is and which
// extension may start it: one for Chromium-family browsers (allowed_origins),
// one for Firefox (allowed_extensions). Pure text building and reading.
#pragma once

#include <optional>
#include <string>

namespace bridge {

// The manifests' UTF-8 JSON for a host at hostPathUtf8 (a full path, already
// UTF-8: HostRegistration converts it and refuses a path that cannot be).
std::string chromiumHostManifest(const std::string& hostPathUtf8);
std::string firefoxHostManifest(const std::string& hostPathUtf8);

// The host a manifest's text names (its "path", UTF-8); nothing when the text
// is not a JSON object with a string "path".
std::optional<std::string> manifestHostPath(const std::string& manifestText);

}  // namespace bridge
