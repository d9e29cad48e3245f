// The one lowercase mapping of the hook, shared by the capture list and the
// extensions of URLs so that both fold the same way.
#pragma once

#include <string>

// Every character through the platform's per-character lowercase table.
std::wstring lowercase(std::wstring text);
