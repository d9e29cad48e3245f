#include "bridge/HostManifests.h"

#include <nlohmann/json.hpp>

#include "bridge/ExtensionIdentity.h"
#include "bridge/ExtensionIds.h"

namespace bridge {

namespace {

using nlohmann::ordered_json;

// The identities are ASCII: a unit-by-unit copy is their UTF-8.
std::string ascii(const wchar_t* text) { return std::string(text, text + std::char_traits<wchar_t>::length(text)); }

ordered_json commonPart(const std::string& hostPathUtf8) {
    return ordered_json{
        {"name", ascii(kHostName)},
        {"description", "Hands downloads and links from the browser to Vontara"},
        {"path", hostPathUtf8},
        {"type", "stdio"},
    };
}

std::string text(const ordered_json& manifest) {
    return manifest.dump(2, ' ', false, ordered_json::error_handler_t::replace) + "\n";
}

}  // namespace

std::string chromiumHostManifest(const std::string& hostPathUtf8) {
    ordered_json manifest = commonPart(hostPathUtf8);
    ordered_json origins = ordered_json::array();
    for (const wchar_t* origin : acceptedChromiumOrigins()) origins.push_back(ascii(origin));
    manifest["allowed_origins"] = origins;
    return text(manifest);
}

std::string firefoxHostManifest(const std::string& hostPathUtf8) {
    ordered_json manifest = commonPart(hostPathUtf8);
    manifest["allowed_extensions"] = ordered_json::array({ascii(kFirefoxExtensionId)});
    return text(manifest);
}

std::optional<std::string> manifestHostPath(const std::string& manifestText) {
    // No exceptions for text that is not JSON; the parser also refuses
    // strings that are not UTF-8.
    const nlohmann::json manifest = nlohmann::json::parse(manifestText, nullptr, false);
    if (!manifest.is_object()) return std::nullopt;
    const auto path = manifest.find("path");
    if (path == manifest.end() || !path->is_string()) return std::nullopt;
    return path->get<std::string>();
}

}  // namespace bridge
