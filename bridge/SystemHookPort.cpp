#include "bridge/HookPort.h"

#include "hook/HookSettings.h"
#include "hook/LinkHandOff.h"

namespace bridge {

bool SystemHookPort::isEnabled() { return isHookEnabled(); }

std::wstring SystemHookPort::captureList() { return readCaptureList(); }

bool SystemHookPort::handOff(const std::wstring& link) { return handOffLink(link.c_str()); }

}  // namespace bridge
