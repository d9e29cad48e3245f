// Texts cut to the limit that paths and formatted texts keep.
#pragma once

#include <string>

#include "common/VontaraClient.h"

namespace vontara {

// The first kMaxTextLength units of text, or all of it when it is shorter.
inline std::wstring cutToTextLimit(std::wstring text) {
    if (text.size() > kMaxTextLength) text.resize(kMaxTextLength);
    return text;
}

}  // namespace vontara
