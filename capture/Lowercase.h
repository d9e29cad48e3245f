// The one lowercase mapping of the capture rule, shared by the capture list
// and the extensions of links and file names so that all fold the same way.
#pragma once

#include <string>

// Every character through the platform's per-character lowercase table.
std::wstring lowercase(std::wstring text);
