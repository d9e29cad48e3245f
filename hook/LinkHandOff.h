// Handing a link to the client: the shell opens the client's URL prefix
// followed by the escaped link.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

// The longest text this process's shell is given: kMaxWineHandOffLength
// where the process runs on Wine (its ntdll exports wine_get_version),
// kMaxHandOffLength elsewhere.
size_t handOffLimit();

// The text the shell is given for the link, or nothing when it would be
// longer than handOffLimit(): handOffTextWithin(link, handOffLimit()).
std::optional<std::wstring> handOffText(const wchar_t* link);

// Asks the shell to open handOffText(link), so that the client's handler
// receives the link as one ASCII argument that the shell leaves unexpanded;
// the shell's result is not examined. Returns whether the shell was asked:
// false for a link beyond the bound, and for one whose text cannot be
// allocated.
bool handOffLink(const wchar_t* link);
