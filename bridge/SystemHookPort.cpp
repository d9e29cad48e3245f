#include "bridge/HookPort.h"

#include "hook/HookSettings.h"
#include "hook/LinkHandOff.h"

namespace bridge {

bool SystemHookPort::isEnabled() { return isHookEnabled(); }

std::wstring SystemHookPort::captureList() { return readCaptureList(); }

// True only when the shell started the client's handler: a client that was
// uninstalled but left its settings behind has no handler, and the download
// must then stay with the browser.
bool SystemHookPort::handOff(const std::wstring& link) { return handOffLink(link.c_str()).handed(); }

}  // namespace bridge
