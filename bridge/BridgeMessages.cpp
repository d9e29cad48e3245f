#include "bridge/BridgeMessages.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <limits>
#include <set>

#include "bridge/Utf8Text.h"

namespace bridge {

namespace {

using nlohmann::json;

DecodedRequest failure(const char* reason) { return {std::nullopt, reason}; }

// A member's text as UTF-16 in text; empty, or the reason it cannot be one.
std::string readText(const json& object, const std::string& name, std::wstring* text) {
    const auto member = object.find(name);
    if (member == object.end()) return "missing " + name;
    if (!member->is_string()) return name + " is not a string";
    // The parser has checked the input's UTF-8 and turned escapes into UTF-8.
    *text = utf16FromWellFormedUtf8(member->get_ref<const std::string&>());
    if (text->find(L'\0') != std::wstring::npos) return name + " holds U+0000";
    return {};
}

// JSON allows U+0000 only escaped, and the parser reads a raw NUL between
// tokens as the end of the input, which would accept the text before it.
bool holdsRawNul(std::string_view message) { return message.find('\0') != std::string_view::npos; }
// The optional "deadline" member, an integer of milliseconds, in deadline;
// empty, or the reason it cannot be one. A fraction, an exponent or a value
// beyond 64 bits is refused rather than rounded: the extension writes
// Date.now() arithmetic, whole milliseconds, so anything else is not its own.
std::string readDeadline(const json& object, std::optional<std::int64_t>* deadline) {
    const auto member = object.find("deadline");
    if (member == object.end()) return {};
    if (member->is_number_integer() && member->is_number_unsigned()) {
        const auto value = member->get<std::uint64_t>();
        if (value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return "deadline out of range";
        *deadline = static_cast<std::int64_t>(value);
        return {};
    }
    if (member->is_number_integer()) {
        *deadline = member->get<std::int64_t>();
        return {};
    }
    return "deadline is not an integer";
}

}  // namespace

DecodedRequest decodeRequest(std::string_view message) {
    if (!isWellFormedUtf8(message)) return failure("invalid UTF-8");
    if (holdsRawNul(message)) return failure("invalid JSON");

    bool duplicate = false;
    std::set<std::string> names;
    const json::parser_callback_t noteNames = [&](int depth, json::parse_event_t event, json& parsed) {
        if (depth == 1 && event == json::parse_event_t::key && !names.insert(parsed.get<std::string>()).second) {
            duplicate = true;
        }
        return true;
    };
    const json value = json::parse(message.begin(), message.end(), noteNames, /*allow_exceptions=*/false);
    if (value.is_discarded()) return failure("invalid JSON");
    if (!value.is_object()) return failure("not an object");
    if (duplicate) return failure("a member named twice");

    const auto type = value.find("type");
    if (type == value.end() || !type->is_string()) return failure("missing type");
    const std::string& typeName = type->get_ref<const std::string&>();
    Request request;
    if (typeName == "hello") {
        request.type = RequestType::Hello;
        return {request, {}};
    }
    if (typeName == "capture") {
        request.type = RequestType::Capture;
    } else if (typeName == "addLink") {
        request.type = RequestType::AddLink;
    } else {
        return failure("unknown type");
    }

    std::string fault = readText(value, "url", &request.url);
    if (fault.empty() && request.type == RequestType::Capture && value.contains("filename")) {
        std::wstring fileName;
        fault = readText(value, "filename", &fileName);
        request.fileName = std::move(fileName);
    }
    if (fault.empty() && request.type == RequestType::Capture) fault = readDeadline(value, &request.deadlineMs);
    if (!fault.empty()) return {std::nullopt, fault};
    return {request, {}};
}

std::string encodeReply(const Reply& reply) {
    json object = json::object();
    switch (reply.kind) {
    case Reply::Kind::Hello:
        object["version"] = reply.text;
        object["enabled"] = reply.value;
        break;
    case Reply::Kind::Captured: object["captured"] = reply.value; break;
    case Reply::Kind::Handed:
        object["handed"] = reply.value;
        if (!reply.text.empty()) object["reason"] = reply.text;
        break;
    case Reply::Kind::Error: object["error"] = reply.text; break;
    }
    // Replacement rather than an exception, should a text ever be ill-formed.
    return object.dump(-1, ' ', false, json::error_handler_t::replace);
}

}  // namespace bridge
