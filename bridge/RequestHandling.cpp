#include "bridge/RequestHandling.h"

#include <string>

#include "bridge/LinkSchemes.h"
#include "bridge/MessageFraming.h"
#include "capture/LinkClassification.h"
#include "capture/LinkEscaping.h"
#include "common/ProductVersion.h"

namespace bridge {

bool leavesTimeToHandOff(std::optional<std::int64_t> deadlineMs, std::int64_t nowMs) {
    if (!deadlineMs) return true;
    if (*deadlineMs < nowMs) return false;
    // The difference of two int64 values with deadline >= now fits uint64.
    const std::uint64_t left = static_cast<std::uint64_t>(*deadlineMs) - static_cast<std::uint64_t>(nowMs);
    return left >= static_cast<std::uint64_t>(kHandOffMarginMs);
}

namespace {

// The link the user chose, unless it is one the client cannot take or the
// shell cannot carry: then the reason, so that the extension can say why.
Reply answerAddLink(const std::wstring& link, ClientPort& client) {
    if (!isLinkToHandOver(link)) return Reply::refused(kRefusedSchemeReason);
    if (!handOffTextWithin(link.c_str(), client.handOffLimit())) return Reply::refused(kRefusedTooLongReason);
    return Reply::handed(client.handOff(link));
}

}  // namespace

Reply answerRequest(const Request& request, ClientPort& client) {
    switch (request.type) {
    case RequestType::Hello: return Reply::hello(VONTARA_PRODUCT_VERSION_TEXT, client.isEnabled());
    case RequestType::Capture:
        if (!isWebLink(request.url)) return Reply::captured(false);
        if (!client.isEnabled()) return Reply::captured(false);
        if (!isCapturedDownload(request.url.c_str(), request.fileName, client.captureList(), client.handOffLimit())) {
            return Reply::captured(false);
        }
        // Read last, just before the hand-off, after everything else that takes time.
        if (!leavesTimeToHandOff(request.deadlineMs, client.unixTimeMs())) return Reply::captured(false);
        return Reply::captured(client.handOff(request.url));
    case RequestType::AddLink: return answerAddLink(request.url, client);
    }
    return Reply::error("unknown type");
}

namespace {

bool send(ByteSink& sink, const Reply& reply) {
    const std::string frame = frameMessage(encodeReply(reply));
    return sink.write(frame.data(), frame.size());
}

}  // namespace

void runSession(ByteSource& source, ByteSink& sink, ClientPort& client, bool callerKnown) {
    std::string message;
    for (;;) {
        switch (readFrame(source, message)) {
        case FrameResult::End: return;
        case FrameResult::TooLong: send(sink, Reply::error(kTooLongReason)); return;
        case FrameResult::LengthCutShort: send(sink, Reply::error(kLengthCutShortReason)); return;
        case FrameResult::BodyCutShort: send(sink, Reply::error(kBodyCutShortReason)); return;
        case FrameResult::Message: break;
        }
        Reply reply = Reply::error(kUnknownCallerReason);
        if (callerKnown) {
            const DecodedRequest decoded = decodeRequest(message);
            reply = decoded.request ? answerRequest(*decoded.request, client) : Reply::error(decoded.error);
        }
        if (!send(sink, reply)) return;
    }
}

}  // namespace bridge
