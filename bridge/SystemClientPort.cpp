#include "bridge/SystemClientPort.h"

#include "capture/HookSettings.h"
#include "capture/LinkHandOff.h"

namespace bridge {

bool SystemClientPort::isEnabled() { return isHookEnabled(); }

std::wstring SystemClientPort::captureList() { return readCaptureList(); }

std::size_t SystemClientPort::handOffLimit() { return ::handOffLimit(); }

// True only when the shell started the client's handler: a client that was
// uninstalled but left its settings behind has no handler, and the download
// must then stay with the browser.
bool SystemClientPort::handOff(const std::wstring& link) { return handOffLink(link.c_str()).handed(); }

}  // namespace bridge
