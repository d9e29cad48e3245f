// Answering the extension: one checked request against the client, and the
// session that frames, decodes and answers messages until the input ends.
#pragma once

#include <cstdint>
#include <optional>

#include "bridge/BridgeMessages.h"
#include "bridge/ByteStreams.h"
#include "bridge/ClientPort.h"

namespace bridge {

// hello: the version and the switch. capture: handed off and true when the
// link is a web address (isWebLink), the switch is on, the download is listed
// (isCapturedDownload, within the port's bound) and the hand-off succeeds.
// addLink: handed off whatever the switch says, unless refused with its
// reason: not a link to hand over (isLinkToHandOver), or beyond the port's
// bound. The settings are read
// at each request, and only those that the answer needs. A capture whose
// deadline leaves no time to hand off (leavesTimeToHandOff) is not handed off
// and answered false.
Reply answerRequest(const Request& request, ClientPort& client);

// How long before a capture's deadline its hand-off must begin at the
// latest: the hand-off itself (the shell starting the client's handler takes
// hundreds of milliseconds under a loaded Wine) and the reply's way back.
// The extension gives the download back to the browser at the deadline, so
// a link handed off after it would be both at the client and in the browser.
inline constexpr std::int64_t kHandOffMarginMs = 600;

// Whether a capture with this deadline may still be handed off at nowMs:
// always without one (an extension that sets none), else while at least
// kHandOffMarginMs is left.
bool leavesTimeToHandOff(std::optional<std::int64_t> deadlineMs, std::int64_t nowMs);

// Answers every message of source on sink, one frame each, until the input
// ends or a frame cannot be read whole (a message too long, a length or a
// message cut short: answered with an error, then the session ends) or a
// reply cannot be written. An unknown caller gets an error for each message
// and nothing else.
void runSession(ByteSource& source, ByteSink& sink, ClientPort& client, bool callerKnown);

}  // namespace bridge
