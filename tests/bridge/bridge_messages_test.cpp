// Decoding the extension's messages into checked requests, and the JSON of
// the replies.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>

#include "bridge/BridgeMessages.h"

namespace {

using bridge::decodeRequest;
using bridge::Reply;
using bridge::RequestType;
using namespace std::string_literals;

TEST(BridgeMessages, DecodesEachRequestType) {
    const struct {
        std::string message;
        RequestType type;
        std::wstring url;
        std::optional<std::wstring> fileName;
    } cases[] = {
        {R"({"type":"hello"})", RequestType::Hello, L"", std::nullopt},
        {R"({"type":"hello","url":17})", RequestType::Hello, L"", std::nullopt},  // a hello needs no url
        {R"({"type":"addLink","url":"http://h/a b.zip"})", RequestType::AddLink, L"http://h/a b.zip", std::nullopt},
        {R"({"type":"addLink","url":"http://h/x.zip","filename":5})", RequestType::AddLink, L"http://h/x.zip",
         std::nullopt},
        {R"({"type":"capture","url":"https://h/p.zip"})", RequestType::Capture, L"https://h/p.zip", std::nullopt},
        {R"({"type":"capture","url":"https://h/get","filename":"C:\\Users\\u\\pack.zip","tabId":3})",
         RequestType::Capture, L"https://h/get", L"C:\\Users\\u\\pack.zip"},
        {R"({"url":"ftp://h/f.rar","type":"capture","filename":""})", RequestType::Capture, L"ftp://h/f.rar", L""},
        // Non-ASCII as UTF-8 and as escapes, a pair beyond the BMP, the empty link.
        {"{\"type\":\"addLink\",\"url\":\"http://h/\xC3\xA9t\xC3\xA9/\\u00e4\xF0\x9F\x98\x80\\ud83d\\ude00\"}",
         RequestType::AddLink, L"http://h/\u00E9t\u00E9/\u00E4\xD83D\xDE00\xD83D\xDE00", std::nullopt},
        {R"({"type":"addLink","url":""})", RequestType::AddLink, L"", std::nullopt},
        {" \r\n\t{\"type\" : \"hello\"}\n", RequestType::Hello, L"", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        const auto decoded = decodeRequest(c.message);
        ASSERT_TRUE(decoded.request.has_value()) << decoded.error;
        EXPECT_EQ(decoded.request->type, c.type);
        EXPECT_EQ(decoded.request->url, c.url);
        EXPECT_EQ(decoded.request->fileName, c.fileName);
    }
}

TEST(BridgeMessages, RefusesWhatIsNoRequestWithItsReason) {
    const struct {
        std::string message;
        const char* reason;
    } cases[] = {
        {"", "invalid JSON"},
        {"{\"type\":\"hello\"", "invalid JSON"},
        {"{\"type\":\"hello\"} {}", "invalid JSON"},
        {"{'type':'hello'}", "invalid JSON"},
        {R"({"type":"addLink","url":"\ud800"})", "invalid JSON"},  // an unpaired surrogate escape
        {"{\"type\":\"addLink\",\"url\":\"a\xFF\"}", "invalid UTF-8"},
        {"{\"type\":\"addLink\",\"url\":\"\xC0\xAF\"}", "invalid UTF-8"},      // overlong "/"
        {"{\"type\":\"addLink\",\"url\":\"\xED\xA0\x80\"}", "invalid UTF-8"},  // an encoded surrogate
        {"{\"type\":\"addLink\",\"url\":\"\xE2\x82\"}", "invalid UTF-8"},      // cut short
        {"[{\"type\":\"hello\"}]", "not an object"},
        {"\"hello\"", "not an object"},
        {"null", "not an object"},
        {"42", "not an object"},
        {"{}", "missing type"},
        {R"({"type":7})", "missing type"},
        {R"({"type":"Hello"})", "unknown type"},
        {R"({"type":"download","url":"http://h/a.zip"})", "unknown type"},
        {R"({"type":"capture"})", "missing url"},
        {R"({"type":"addLink","url":null})", "url is not a string"},
        {R"({"type":"addLink","url":["http://h/a.zip"]})", "url is not a string"},
        {R"({"type":"addLink","url":"http://h/a.zip\u0000.txt"})", "url holds U+0000"},
        {R"({"type":"capture","url":"http://h/a","filename":{"name":"a.zip"}})", "filename is not a string"},
        {R"({"type":"capture","url":"http://h/a","filename":"a.zip\u0000"})", "filename holds U+0000"},
        // Which of two urls would be handed off is not for the host to guess.
        {R"({"type":"addLink","url":"http://h/a.zip","url":"http://evil/b.zip"})", "a member named twice"},
        {R"({"type":"hello","type":"addLink","url":"x"})", "a member named twice"},
        // A raw NUL is no JSON anywhere, also between tokens, where the
        // parser would take it for the end and accept the text before it.
        {"{\"type\":\"hello\"}\0"s, "invalid JSON"},
        {"{\"type\":\"addLink\",\"url\":\"http://h/a.zip\"}\0{\"type\":\"hello\"}"s, "invalid JSON"},
        {"{\"type\":\"hello\"} \0 trailing text"s, "invalid JSON"},
        {"\0{\"type\":\"hello\"}"s, "invalid JSON"},
        {"{\"type\":\"addLink\",\"url\":\"http://h/a\0.zip\"}"s, "invalid JSON"},
        {"{\"type\":\"addLink\",\0\"url\":\"http://h/a.zip\"}"s, "invalid JSON"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        const auto decoded = decodeRequest(c.message);
        EXPECT_FALSE(decoded.request.has_value());
        EXPECT_EQ(decoded.error, c.reason);
    }
}

TEST(BridgeMessages, ANestedMemberMayRepeatANameOfTheRequest) {
    const auto decoded = decodeRequest(R"({"type":"addLink","extra":{"url":"http://evil/"},"url":"http://h/a.zip"})");
    ASSERT_TRUE(decoded.request.has_value()) << decoded.error;
    EXPECT_EQ(decoded.request->url, L"http://h/a.zip");
}

// A capture's deadline is a whole number of milliseconds or the message is
// refused; the other requests do not read it.
TEST(BridgeMessages, DecodesACapturesDeadlineStrictly) {
    const std::string capture = R"({"type":"capture","url":"http://h/a.zip")";
    const struct {
        std::string message;
        std::optional<std::int64_t> deadline;
        const char* reason;  // empty: decoded
    } cases[] = {
        {capture + "}", std::nullopt, ""},
        {capture + R"(,"deadline":1766161234567})", 1766161234567, ""},
        {capture + R"(,"deadline":0})", 0, ""},
        {capture + R"(,"deadline":-1})", -1, ""},
        {capture + R"(,"deadline":9223372036854775807})", INT64_MAX, ""},
        {capture + R"(,"deadline":-9223372036854775808})", INT64_MIN, ""},
        {capture + R"(,"deadline":9223372036854775808})", std::nullopt, "deadline out of range"},
        {capture + R"(,"deadline":18446744073709551616})", std::nullopt, "deadline is not an integer"},
        {capture + R"(,"deadline":1766161234567.5})", std::nullopt, "deadline is not an integer"},
        {capture + R"(,"deadline":1.766e12})", std::nullopt, "deadline is not an integer"},
        {capture + R"(,"deadline":"1766161234567"})", std::nullopt, "deadline is not an integer"},
        {capture + R"(,"deadline":null})", std::nullopt, "deadline is not an integer"},
        {capture + R"(,"deadline":true})", std::nullopt, "deadline is not an integer"},
        {capture + R"(,"deadline":[1]})", std::nullopt, "deadline is not an integer"},
        {capture + R"(,"deadline":1,"deadline":2})", std::nullopt, "a member named twice"},
        {capture + R"(,"filename":"a.zip","deadline":"soon"})", std::nullopt, "deadline is not an integer"},
        {R"({"type":"addLink","url":"http://h/a.zip","deadline":"soon"})", std::nullopt, ""},
        {R"({"type":"hello","deadline":{}})", std::nullopt, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        const auto decoded = decodeRequest(c.message);
        EXPECT_EQ(decoded.error, c.reason);
        if (*c.reason != '\0') {
            EXPECT_FALSE(decoded.request.has_value());
            continue;
        }
        ASSERT_TRUE(decoded.request.has_value());
        EXPECT_EQ(decoded.request->deadlineMs, c.deadline);
    }
}

TEST(BridgeMessages, EncodesEachReply) {
    const struct {
        Reply reply;
        nlohmann::json json;
    } cases[] = {
        {Reply::hello("2.5.5.0", true), {{"version", "2.5.5.0"}, {"enabled", true}}},
        {Reply::hello("2.5.5.0", false), {{"version", "2.5.5.0"}, {"enabled", false}}},
        {Reply::captured(true), {{"captured", true}}},
        {Reply::captured(false), {{"captured", false}}},
        {Reply::handed(true), {{"handed", true}}},
        {Reply::handed(false), {{"handed", false}}},
        {Reply::refused(bridge::kRefusedSchemeReason), {{"handed", false}, {"reason", "scheme"}}},
        {Reply::refused(bridge::kRefusedTooLongReason), {{"handed", false}, {"reason", "too long"}}},
        {Reply::error("a \"quoted\" reason\n"), {{"error", "a \"quoted\" reason\n"}}},
    };
    for (const auto& c : cases) {
        const std::string text = bridge::encodeReply(c.reply);
        SCOPED_TRACE(text);
        EXPECT_EQ(nlohmann::json::parse(text), c.json);
        EXPECT_EQ(text.find('\n'), std::string::npos);
    }
}

}  // namespace
