// KemraBridge.exe: the browsers' native-messaging host for the extension, and
// its own installation for the current user (/install, /uninstall).
#include <windows.h>
#include <objbase.h>

#include <string>
#include <vector>

#include "common/AsciiText.h"
#include "bridge/CallerCheck.h"
#include "common/ExceptionBoundary.h"
#include "bridge/HostRegistration.h"
#include "common/ModulePath.h"
#include "bridge/RequestHandling.h"
#include "bridge/StdioChannel.h"

namespace {

const char kUsage[] =
    "Usage: KemraBridge.exe /install | /uninstall\r\n"
    "  /install    lets Chrome, Chromium, Edge and Firefox start this program for the\r\n"
    "              current user (host manifests beside it, and their keys)\r\n"
    "  /uninstall  removes what /install wrote for this copy\r\n"
    "The browsers start it with arguments of their own, as their native messaging host.\r\n";

DWORD withOwnPath(DWORD (*action)(const std::wstring&)) {
    return vontara::resultOrFailure(static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY), [action] {
        std::wstring path;
        const DWORD result = vontara::getModulePath(nullptr, path);
        return result != ERROR_SUCCESS ? result : action(path);
    });
}

// Standard output is the browsers' channel: the usage goes to standard error.
int usage() {
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), kUsage, sizeof kUsage - 1, &written, nullptr);
    return ERROR_INVALID_PARAMETER;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    std::vector<std::wstring> arguments(argv + (argc > 0 ? 1 : 0), argv + (argc > 0 ? argc : 0));
    const bool install = !arguments.empty() && vontara::equalsFoldedAscii<wchar_t>(arguments[0], "/install");
    const bool uninstall = !arguments.empty() && vontara::equalsFoldedAscii<wchar_t>(arguments[0], "/uninstall");
    if ((install || uninstall) && arguments.size() > 1) return usage();
    if (install) return static_cast<int>(withOwnPath(bridge::installHost));
    if (uninstall) return static_cast<int>(withOwnPath(bridge::uninstallHost));
    // Any other switch is a mistyped command, unless the arguments are a
    // browser's: Firefox passes its manifest's path first, a Unix path when
    // it runs the host through Wine.
    if (!arguments.empty() && !arguments[0].empty() && arguments[0][0] == L'/' &&
        !bridge::isKnownCaller(arguments)) {
        return usage();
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
