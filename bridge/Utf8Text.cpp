#include "bridge/Utf8Text.h"

#include <cstdint>

namespace bridge {

namespace {

// The code point of the sequence at bytes[at], and its length in len; false
// for an ill-formed sequence (the ranges of the Unicode standard's table 3-7).
bool decodeAt(std::string_view bytes, std::size_t at, std::uint32_t* codePoint, std::size_t* len) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    const unsigned char lead = byte(at);
    if (lead < 0x80) {
        *codePoint = lead;
        *len = 1;
        return true;
    }
    std::size_t count;
    unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        count = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        count = 3;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        count = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;  // nothing beyond U+10FFFF
    } else {
        return false;
    }
    if (bytes.size() - at < count) return false;
    std::uint32_t value = lead & (0xFF >> (count + 1));
    for (std::size_t i = 1; i < count; ++i) {
        const unsigned char next = byte(at + i);
        if (i == 1 ? (next < low || next > high) : (next < 0x80 || next > 0xBF)) return false;
        value = (value << 6) | (next & 0x3F);
    }
    *codePoint = value;
    *len = count;
    return true;
}

}  // namespace

bool isWellFormedUtf8(std::string_view bytes) {
    std::uint32_t codePoint;
    std::size_t len;
    for (std::size_t at = 0; at < bytes.size(); at += len) {
        if (!decodeAt(bytes, at, &codePoint, &len)) return false;
    }
    return true;
}

std::wstring utf16FromWellFormedUtf8(std::string_view bytes) {
    std::wstring units;
    units.reserve(bytes.size());
    std::uint32_t codePoint;
    std::size_t len;
    for (std::size_t at = 0; at < bytes.size(); at += len) {
        if (!decodeAt(bytes, at, &codePoint, &len)) break;
        if (codePoint < 0x10000) {
            units.push_back(static_cast<wchar_t>(codePoint));
        } else {
            codePoint -= 0x10000;
            units.push_back(static_cast<wchar_t>(0xD800 + (codePoint >> 10)));
            units.push_back(static_cast<wchar_t>(0xDC00 + (codePoint & 0x3FF)));
        }
    }
    return units;
}

}  // namespace bridge
