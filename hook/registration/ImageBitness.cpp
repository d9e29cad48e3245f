#include "hook/registration/ImageBitness.h"

#include <cstdint>

namespace registrar {

namespace {

// Little-endian, as every field of the image headers.
std::uint32_t readLittleEndian(std::string_view bytes, std::size_t at, std::size_t size) {
    std::uint32_t value = 0;
    for (std::size_t i = size; i-- > 0;) value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

}  // namespace

std::optional<bool> imageIsSixtyFourBit(std::string_view head) {
    // The DOS header: "MZ", and at 0x3C the offset of the NT headers.
    constexpr std::size_t kNtHeadersOffsetField = 0x3C;
    if (head.size() < kNtHeadersOffsetField + 4 || head.substr(0, 2) != std::string_view("MZ", 2)) {
        return std::nullopt;
    }
    const std::uint32_t ntHeaders = readLittleEndian(head, kNtHeadersOffsetField, 4);
    // "PE\0\0", the 20-byte file header, then the optional header's magic.
    constexpr std::size_t kMagicOffset = 4 + 20;
    if (ntHeaders > head.size() || head.size() - ntHeaders < kMagicOffset + 2) return std::nullopt;
    if (head.substr(ntHeaders, 4) != std::string_view("PE\0\0", 4)) return std::nullopt;
    const std::uint32_t magic = readLittleEndian(head, ntHeaders + kMagicOffset, 2);
    if (magic == 0x10B) return false;
    if (magic == 0x20B) return true;
    return std::nullopt;
}

}  // namespace registrar
