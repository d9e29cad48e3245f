// KemraBridge.exe: the browsers' native-messaging host for the extension, and
// its own installation for the current user (/install, /uninstall).
#include <windows.h>
#include <objbase.h>

#include <string>
#include <vector>

#include "common/AsciiText.h"
#include "bridge/CallerCheck.h"
#include "bridge/HostRegistration.h"
#include "common/ModulePath.h"
#include "bridge/RequestHandling.h"
#include "bridge/StdioChannel.h"

namespace {

DWORD withOwnPath(DWORD (*action)(const std::wstring&)) {
    std::wstring path;
    const DWORD result = vontara::getModulePath(nullptr, path);
    return result != ERROR_SUCCESS ? result : action(path);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    std::vector<std::wstring> arguments(argv + (argc > 0 ? 1 : 0), argv + (argc > 0 ? argc : 0));
    if (arguments.size() == 1 && vontara::equalsFoldedAscii<wchar_t>(arguments[0], "/install")) {
        return static_cast<int>(withOwnPath(bridge::installHost));
    }
    if (arguments.size() == 1 && vontara::equalsFoldedAscii<wchar_t>(arguments[0], "/uninstall")) {
        return static_cast<int>(withOwnPath(bridge::uninstallHost));
    }

    // The shell's URL handlers may need an apartment; OLE1 DDE is not wanted.
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    bridge::HandleSource input(GetStdHandle(STD_INPUT_HANDLE));
    bridge::HandleSink output(GetStdHandle(STD_OUTPUT_HANDLE));
    bridge::SystemHookPort hook;
    bridge::runSession(input, output, hook, bridge::isKnownCaller(arguments));
    if (SUCCEEDED(com)) CoUninitialize();
    return 0;
}
