// Answering the extension: one checked request against the hook, and the
// session that frames, decodes and answers messages until the input ends.
#pragma once

#include <cstddef>

#include "bridge/BridgeMessages.h"
#include "bridge/HookPort.h"
#include "bridge/MessageFraming.h"

namespace bridge {

// hello: the version and the switch. capture: handed off and true when the
// link is a web address (isWebLink), the switch is on, the download is listed
// (isListedDownload) and the hand-off succeeds. addLink: handed off whatever
// the switch says, unless refused with its reason: not a link to hand over
// (isLinkToHandOver), or beyond the hand-off's bound. The settings are read
// at each request, and only those that the answer needs.
Reply answerRequest(const Request& request, HookPort& hook);

class ByteSink {
public:
    virtual ~ByteSink() = default;
    // Whether all size bytes were written.
    virtual bool write(const char* data, std::size_t size) = 0;
};

// Answers every message of source on sink, one frame each, until the input
// ends or a frame cannot be read whole (a message too long, a length or a
// message cut short: answered with an error, then the session ends) or a
// reply cannot be written. An unknown caller gets an error for each message
// and nothing else.
void runSession(ByteSource& source, ByteSink& sink, HookPort& hook, bool callerKnown);

}  // namespace bridge
