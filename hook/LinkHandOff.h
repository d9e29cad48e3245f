// Handing a link to the client: the shell opens the client's URL prefix
// followed by the link.
#pragma once

// Asks the shell to open "lumbrel://url:" + escapeLink(link), so that the
// client's handler receives the link as one argument that the shell leaves
// unexpanded; the shell's result is not examined. A link longer than the
// browser's URL limit is dropped, and so is one whose text cannot be
// allocated: false then, true once the shell was asked.
bool handOffLink(const wchar_t* link);
