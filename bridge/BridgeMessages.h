// What the extension asks and what the host answers: the JSON of one message
// decoded into a checked request, and a reply encoded as JSON. Pure.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace bridge {

enum class RequestType { Hello, Capture, AddLink };

struct Request {
    RequestType type = RequestType::Hello;
    std::wstring url;                      // Capture, AddLink: no U+0000 inside
    std::optional<std::wstring> fileName;  // Capture: the browser's chosen name, if given
    // Capture: when the extension gives the download back to the browser if
    // no answer has come, in Unix milliseconds (the browser's Date.now());
    // absent from extensions that set none.
    std::optional<std::int64_t> deadlineMs = std::nullopt;
};

// A request, or the short reason why the message is none.
struct DecodedRequest {
    std::optional<Request> request;
    std::string error;
};

// One message's bytes: UTF-8 JSON, with no raw NUL byte anywhere, holding an
// object with a known "type" and, where the type needs it, a string "url"
// without U+0000 ("filename", when present, a string without U+0000 too;
// "deadline", when present, an integer in the range of deadlineMs). Other
// members are ignored; a member named twice makes the message invalid, so
// that no reading of it is ambiguous.
DecodedRequest decodeRequest(std::string_view message);

struct Reply {
    enum class Kind { Hello, Captured, Handed, Error };
    Kind kind = Kind::Error;
    bool value = false;  // Hello: the hook switch; Captured, Handed: the answer
    std::string text;    // Hello: the version; Handed, Error: the reason (ASCII)

    static Reply hello(std::string version, bool enabled) { return {Kind::Hello, enabled, std::move(version)}; }
    static Reply captured(bool captured) { return {Kind::Captured, captured, {}}; }
    static Reply handed(bool handed) { return {Kind::Handed, handed, {}}; }
    // Not handed, for a reason the extension tells the user (kRefused...).
    static Reply refused(std::string reason) { return {Kind::Handed, false, std::move(reason)}; }
    static Reply error(std::string reason) { return {Kind::Error, false, std::move(reason)}; }
};

// The reply's JSON: {"version":..,"enabled":..}, {"captured":..},
// {"handed":..}, {"handed":false,"reason":..} (refused) or {"error":..}.
std::string encodeReply(const Reply& reply);

// Why addLink refused a link, the "reason" beside "handed":false; a plain
// {"handed":false} means the shell did not take it (no lumbrel handler).
inline constexpr char kRefusedSchemeReason[] = "scheme";     // not a link to hand over (isLinkToHandOver)
inline constexpr char kRefusedTooLongReason[] = "too long";  // beyond the hand-off's bound

// The reasons for a framing fault, for the replies of the session.
inline constexpr char kTooLongReason[] = "message too long";
inline constexpr char kLengthCutShortReason[] = "length cut short";
inline constexpr char kBodyCutShortReason[] = "message cut short";
inline constexpr char kUnknownCallerReason[] = "unknown caller";

}  // namespace bridge
