// Handing a link to the client: the shell opens the client's URL prefix
// followed by the link.
#pragma once

// Asks the shell to open "lumbrel://url:" + link, unchanged (no escaping, no
// check); the result is not examined. A text that cannot be allocated drops
// the link.
void handOffLink(const wchar_t* link);
