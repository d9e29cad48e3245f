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
// receives the link as one ASCII argument that the shell leaves unexpanded.
// Returns whether the shell accepted the request (ShellExecuteW's result
// above 32: it found the scheme's handler and started it). False for a link
// beyond the bound, for one whose text cannot be allocated, and when the
// shell fails, as it does where no handler of the scheme is registered
// (SE_ERR_NOASSOC) or the registered program is missing (SE_ERR_FNF).
bool handOffLink(const wchar_t* link);
