// The bitness that a module file is built for, read from the first bytes of
// the file. Plain bytes in, a plain answer out.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace registrar {

// How many bytes of a file's start imageIsSixtyFourBit looks at.
inline constexpr std::size_t kImageHeadSize = 4096;

// true for a PE32+ image (64-bit), false for PE32 (32-bit), nullopt for
// anything else: too short, no "MZ" or "PE\0\0" signature, a header offset
// outside `head`, another optional-header magic.
std::optional<bool> imageIsSixtyFourBit(std::string_view head);

}  // namespace registrar
