// The host's message decoder over a whole input as the browser would send it:
// every reply is one whole frame of valid JSON, the same whatever pieces the
// input arrives in; an accepted request's url is exactly the string that the
// JSON held, and only such a url is ever handed off, never one that the
// scheme rule refuses; a message holding a raw NUL is never accepted.
#include <algorithm>
#include <clocale>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "bridge/BridgeMessages.h"
#include "bridge/LinkSchemes.h"
#include "tests/fuzz/FuzzInput.h"
#include "bridge/MessageFraming.h"
#include "bridge/RequestHandling.h"
#include "bridge/Utf8Text.h"
#include "capture/LinkEscaping.h"
#include "tests/bridge/MemoryStreams.h"

namespace {

using nlohmann::json;

class RecordingClient : public bridge::ClientPort {
public:
    std::vector<std::wstring> handed;
    bool isEnabled() override { return true; }
    std::wstring captureList() override { return L"|zip|exe|"; }
    // The platform's URL limit, as off Wine.
    std::size_t handOffLimit() override { return kMaxHandOffLength; }
    // A fixed clock, so that a deadline is answered alike in both runs.
    std::int64_t unixTimeMs() override { return 1'700'000'000'000; }
    bool handOff(const std::wstring& link) override {
        handed.push_back(link);
        return true;
    }
};

// UTF-16 units back to UTF-8, independently of the decoder's conversion.
std::string utf8Of(const std::wstring& units) {
    std::string out;
    for (std::size_t i = 0; i < units.size(); ++i) {
        std::uint32_t c = static_cast<std::uint32_t>(units[i]) & 0xFFFF;
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < units.size()) {
            const std::uint32_t low = static_cast<std::uint32_t>(units[i + 1]) & 0xFFFF;
            if (low >= 0xDC00 && low <= 0xDFFF) {
                c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
                ++i;
            }
        }
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

std::string session(std::string_view input, std::size_t piece, RecordingClient& client) {
    bridge_tests::PieceSource source(std::string(input), piece);
    bridge_tests::StringSink sink;
    bridge::runSession(source, sink, client, true);
    return sink.bytes;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    std::setlocale(LC_CTYPE, "C.UTF-8");
    return 0;
}

// The first byte chooses the size of the pieces that the input arrives in;
// the rest is the input: frames, each a 32-bit length and a message.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::size_t piece = data[0] % 16 + 1;
    const std::string_view input = bytesAsText(data + 1, size - 1);

    RecordingClient client;
    const std::string out = session(input, piece, client);
    RecordingClient wholeClient;
    FUZZ_CHECK(session(input, input.size() + 1, wholeClient) == out);
    FUZZ_CHECK(wholeClient.handed == client.handed);

    // Every reply a whole frame of valid JSON: one object with one or two members.
    std::size_t replies = 0;
    for (std::size_t at = 0; at < out.size(); ++replies) {
        FUZZ_CHECK(out.size() - at >= 4);
        std::uint32_t length = 0;
        std::memcpy(&length, out.data() + at, 4);
        FUZZ_CHECK(out.size() - at - 4 >= length);
        const json reply = json::parse(out.substr(at + 4, length), nullptr, false);
        FUZZ_CHECK(reply.is_object() && (reply.size() == 1 || reply.size() == 2));
        at += 4 + length;
    }

    // The frames again, each decoded on its own and held against the JSON.
    bridge_tests::PieceSource source{std::string(input)};
    std::string message;
    std::size_t frames = 0;
    std::vector<std::wstring> accepted;
    bridge::FrameResult result;
    while ((result = bridge::readFrame(source, message)) == bridge::FrameResult::Message) {
        ++frames;
        const bridge::DecodedRequest decoded = bridge::decodeRequest(message);
        FUZZ_CHECK(decoded.request.has_value() != !decoded.error.empty());
        // The parser below would read a raw NUL as the end of the message.
        if (message.find('\0') != std::string::npos) FUZZ_CHECK(!decoded.request);
        if (!decoded.request || decoded.request->type == bridge::RequestType::Hello) continue;
        const json value = json::parse(message, nullptr, false);
        FUZZ_CHECK(value.is_object() && value.contains("url") && value["url"].is_string());
        const std::string held = value["url"].get<std::string>();
        FUZZ_CHECK(utf8Of(decoded.request->url) == held);
        FUZZ_CHECK(bridge::utf16FromWellFormedUtf8(held) == decoded.request->url);
        FUZZ_CHECK(decoded.request->url.find(L'\0') == std::wstring::npos);
        accepted.push_back(decoded.request->url);
    }
    // One reply per message, and one more for a framing fault.
    FUZZ_CHECK(replies == frames + (result == bridge::FrameResult::End ? 0 : 1));
    // Only accepted urls are handed off, in order.
    std::size_t next = 0;
    for (const auto& link : client.handed) {
        FUZZ_CHECK(bridge::isLinkToHandOver(link));
        while (next < accepted.size() && accepted[next] != link) ++next;
        FUZZ_CHECK(next < accepted.size());
        ++next;
    }
    return 0;
}
