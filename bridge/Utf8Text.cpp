#include "bridge/Utf8Text.h"

#include <cstdint>

#include "common/Utf8Decoding.h"

namespace bridge {

bool isWellFormedUtf8(std::string_view bytes) {
    for (std::size_t at = 0; at < bytes.size();) {
        const vontara::Utf8Sequence sequence = vontara::utf8SequenceAt(bytes, at);
        if (!sequence.wellFormed) return false;
        at += sequence.length;
    }
    return true;
}

std::wstring utf16FromWellFormedUtf8(std::string_view bytes) {
    std::wstring units;
    units.reserve(bytes.size());
    for (std::size_t at = 0; at < bytes.size();) {
        const vontara::Utf8Sequence sequence = vontara::utf8SequenceAt(bytes, at);
        if (!sequence.wellFormed) break;
        vontara::appendUtf16(units, sequence.codePoint);
        at += sequence.length;
    }
    return units;
}

}  // namespace bridge
