// UTF-8 as the Unicode standard's table 3-7 allows it (no overlong forms, no
// surrogates, nothing beyond U+10FFFF), one sequence at a time, and code
// points as UTF-16 units. Pure: no Windows calls, so that host-built tools
// can use it too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vontara {

struct Utf8Sequence {
    bool wellFormed;
    std::uint32_t codePoint;  // of a well-formed sequence
    // The bytes it takes; for an ill-formed sequence its maximal invalid
    // subpart: the longest start of a well-formed sequence, or one byte.
    std::size_t length;
};

// The sequence that starts at bytes[at] (at < bytes.size()).
inline Utf8Sequence utf8SequenceAt(std::string_view bytes, std::size_t at) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    const unsigned char lead = byte(at);
    if (lead < 0x80) return {true, lead, 1};
    std::size_t count;
    std::uint32_t codePoint;
    // The second byte's range rules out overlongs, surrogates and values
    // beyond U+10FFFF.
    unsigned char low = 0x80, high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        count = 2;
        codePoint = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        count = 3;
        codePoint = lead & 0x0F;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        count = 4;
        codePoint = lead & 0x07;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return {false, 0, 1};
    }
    std::size_t length = 1;
    for (; length < count && at + length < bytes.size(); ++length) {
        const unsigned char next = byte(at + length);
        if (next < low || next > high) break;
        codePoint = (codePoint << 6) | (next & 0x3F);
        low = 0x80;
        high = 0xBF;
    }
    if (length < count) return {false, 0, length};
    return {true, codePoint, count};
}

// As UTF-16 units even where wchar_t is wider, so that the text is the same
// wherever it is built.
inline void appendUtf16(std::wstring& text, std::uint32_t codePoint) {
    if (codePoint < 0x10000) {
        text.push_back(static_cast<wchar_t>(codePoint));
    } else {
        codePoint -= 0x10000;
        text.push_back(static_cast<wchar_t>(0xD800 + (codePoint >> 10)));
        text.push_back(static_cast<wchar_t>(0xDC00 + (codePoint & 0x3FF)));
    }
}

}  // namespace vontara
