// Handing a link to the client: the shell opens the client's URL prefix
// followed by the escaped link with the command of the client's scheme.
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

// What became of a link given to handOffLink.
struct HandOffResult {
    enum Outcome {
        Handed,       // the shell started the scheme's handler with the text
        BeyondBound,  // the text would exceed handOffLimit(): nothing was asked
        Refused,      // the shell refused, or the text was not given to it
    };
    Outcome outcome;
    // For Refused, the Windows error code that says why (never 0).
    unsigned long error;

    bool handed() const { return outcome == Handed; }
};

// Asks the shell to open handOffText(link) with the open command of the
// client's scheme class (vontara::kLinkSchemeClass) and no other program, so
// that the client's handler receives the text as one ASCII argument,
// unexpanded. Handed only when the shell started the handler. Refused when
// the shell fails, as where no handler of the scheme is registered
// (ERROR_NO_ASSOCIATION) or the registered program is missing
// (ERROR_FILE_NOT_FOUND), with no message box; when the text cannot be
// allocated; and, under Wine only, when the text names an existing file
// (ERROR_FILE_EXISTS), since Wine's shell would give the handler that file's
// path in place of the text.
HandOffResult handOffLink(const wchar_t* link);
