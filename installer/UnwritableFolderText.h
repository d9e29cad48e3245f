// The status text for an installation that the skins folder refused: it
// names the folder, shortened in its middle until the sentence fits.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

// Whether extraction's write error means that the folder cannot be written
// by this user or on this medium, so that trying again is of no use.
bool isUnwritableFolderError(unsigned long writeError);

// For ERROR_ACCESS_DENIED and ERROR_WRITE_PROTECT, the one-line text naming
// folder (its trailing separators dropped); nothing for any other error. The
// text holds at most 259 units and, when any form of it can, satisfies fits:
// the whole folder, else its root, "...", and as many of its last components
// as fit, else "..." and its last component. Ampersands in the folder are
// doubled, so that a control drawing mnemonics shows them as they are.
std::optional<std::wstring> unwritableFolderText(unsigned long writeError, std::wstring_view folder,
                                                 const std::function<bool(const std::wstring&)>& fits);
