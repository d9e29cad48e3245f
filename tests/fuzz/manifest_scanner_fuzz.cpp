// The manifest element's attribute scanner: a value it returns lies inside
// the element, and nothing after the element's end changes the answer.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>

#include "tests/fuzz/FuzzInput.h"
#include "installer/ManifestScanner.h"

namespace {

wchar_t lowerAscii(wchar_t c) { return (c >= L'A' && c <= L'Z') ? static_cast<wchar_t>(c - L'A' + L'a') : c; }

std::wstring folded(std::wstring_view text) {
    std::wstring result(text);
    for (wchar_t& c : result) c = lowerAscii(c);
    return result;
}

}  // namespace

// The first byte gives the attribute's length in units; the attribute and
// then the text after "<manifest" follow as pairs of bytes.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::size_t attributeBytes = std::min<std::size_t>((data[0] % 16) * 2u, size - 1);
    const std::wstring attribute = wideFromBytes(data + 1, attributeBytes);
    const std::wstring text = L"<manifest" + wideFromBytes(data + 1 + attributeBytes, size - 1 - attributeBytes);

    const std::optional<std::wstring> value = getManifestAttribute(text, attribute);
    const std::size_t close = text.find(L"/>");
    if (close == std::wstring::npos) {
        FUZZ_CHECK(!value);
        return 0;
    }
    if (value) {
        FUZZ_CHECK(!attribute.empty());
        const std::wstring_view element = std::wstring_view(text).substr(0, close);
        // The name precedes its value, and both lie after "<manifest" and its separator.
        const std::size_t name = folded(element).find(folded(attribute), 10);
        FUZZ_CHECK(name != std::wstring::npos);
        FUZZ_CHECK(element.find(*value, name + attribute.size()) != std::wstring_view::npos);
        FUZZ_CHECK(value->find(L"/>") == std::wstring::npos);
    }
    FUZZ_CHECK(getManifestAttribute(text + L" x=\"y\" />", attribute) == value);
    FUZZ_CHECK(getManifestAttribute(std::wstring_view(text).substr(0, close + 2), attribute) == value);
    return 0;
}
