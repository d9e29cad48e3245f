// The installer dialog and how the entry starts it.
#pragma once

#include <string_view>

// Strips the quotes from a copy of the tail and runs the dialog modally on it.
void runInstallerDialog(std::wstring_view tail);
