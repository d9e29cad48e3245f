// Whether the browser started the host for our extension, by the arguments it
// passes: Chromium-family browsers the caller's origin first (one of
// acceptedChromiumOrigins; on Windows a --parent-window=N after it), Firefox
// the host manifest's path and then the add-on's id. Pure.
#pragma once

#include <string>
#include <vector>

namespace bridge {

// arguments: the command line's arguments after the program's name.
bool isKnownCaller(const std::vector<std::wstring>& arguments);

}  // namespace bridge
