// The status text for an installation that a folder refused: it names the
// folder, shortened in its middle until the sentence fits. Pure:
// no Windows calls, so that host-built tools can use it too.
#pragma once

#include <functional>
#include <string>
#include <string_view>

// Why the folder cannot be written, so that trying again is of no use.
enum class FolderRefusal {
    AccessDenied,    // this user may not write there
    WriteProtected,  // the medium takes no writes
};

// The one-line text naming folder (its trailing separators dropped). It
// holds at most 259 units and, when any form of it can, satisfies fits: the
// whole folder, else its root, "..." and as many of its last components as
// fit, else "..." and its last component (each form shorter than the whole).
// When none fits, the shortest, cut to 259 units. Ampersands in the folder
// are doubled, so that a control drawing mnemonics shows them as they are;
// a form that could reorder the sentence stands in it as isolatedText gives
// it, its marks measured and counted with the rest.
std::wstring unwritableFolderText(FolderRefusal refusal, std::wstring_view folder,
                                  const std::function<bool(const std::wstring&)>& fits);
