// The hand-off's bound on the host: the platform's URL limit, as off Wine.
#include "hook/LinkEscaping.h"
#include "hook/LinkHandOff.h"

std::optional<std::wstring> handOffText(const wchar_t* link) { return handOffTextWithin(link, kMaxHandOffLength); }
