#include "bridge/RequestHandling.h"

#include <string>

#include "bridge/HookDomainCalls.h"
#include "bridge/LinkSchemes.h"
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
Reply answerAddLink(const std::wstring& link, HookPort& hook) {
    if (!isLinkToHandOver(link)) return Reply::refused(kRefusedSchemeReason);
    if (!fitsHandOff(link)) return Reply::refused(kRefusedTooLongReason);
    return Reply::handed(hook.handOff(link));
}

}  // namespace

Reply answerRequest(const Request& request, HookPort& hook) {
    switch (request.type) {
    case RequestType::Hello:
        return Reply::hello(VONTARA_PRODUCT_VERSION_TEXT, hook.isEnabled());
    case RequestType::Capture:
        if (!isWebLink(request.url)) return Reply::captured(false);
        if (!hook.isEnabled()) return Reply::captured(false);
        if (!isListedDownload(request.url, request.fileName, hook.captureList())) return Reply::captured(false);
        // Read last, just before the hand-off, after everything else that takes time.
        if (!leavesTimeToHandOff(request.deadlineMs, hook.unixTimeMs())) return Reply::captured(false);
        return Reply::captured(hook.handOff(request.url));
    case RequestType::AddLink:
        return answerAddLink(request.url, hook);
    }
    return Reply::error("unknown type");
}

namespace {

bool send(ByteSink& sink, const Reply& reply) {
    const std::string frame = frameMessage(encodeReply(reply));
    return sink.write(frame.data(), frame.size());
}

}  // namespace

void runSession(ByteSource& source, ByteSink& sink, HookPort& hook, bool callerKnown) {
    std::string message;
    for (;;) {
        switch (readFrame(source, message)) {
        case FrameResult::End:
            return;
        case FrameResult::TooLong:
            send(sink, Reply::error(kTooLongReason));
            return;
        case FrameResult::LengthCutShort:
            send(sink, Reply::error(kLengthCutShortReason));
            return;
        case FrameResult::BodyCutShort:
            send(sink, Reply::error(kBodyCutShortReason));
            return;
        case FrameResult::Message:
            break;
        }
        Reply reply = Reply::error(kUnknownCallerReason);
        if (callerKnown) {
            const DecodedRequest decoded = decodeRequest(message);
            reply = decoded.request ? answerRequest(*decoded.request, hook) : Reply::error(decoded.error);
        }
        if (!send(sink, reply)) return;
    }
}

}  // namespace bridge
