// The manifest element's attribute scanner. The manifest is not parsed as XML:
// the element ends at the first "/>" and its attributes are read by hand.
#pragma once

#include <optional>
#include <string>
#include <string_view>

// text begins with "<manifest"; returns the value of the first attribute whose
// name equals attribute (A to Z folded), or nothing.
std::optional<std::wstring> getManifestAttribute(std::wstring_view text, std::wstring_view attribute);
