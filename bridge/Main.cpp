// KemraBridge.exe: the browsers' native-messaging host for the extension, and
// its own installation for the current user (/install, /uninstall) or for
// every user of the machine (/installmachine, /uninstallmachine).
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
#include "bridge/SystemClientPort.h"
#include "bridge/StdioChannel.h"

namespace {

const char kUsage[] =
    "Usage: KemraBridge.exe /install | /uninstall\r\n"
    "       KemraBridge.exe /installmachine | /uninstallmachine\r\n"
    "  /install           lets Chrome, Chromium, Edge and Firefox start this program for\r\n"
    "                     the current user (host manifests in\r\n"
    "                     %LOCALAPPDATA%\\Vontara\\KemraBridge, keys in HKEY_CURRENT_USER);\r\n"
    "                     needs no administrator rights\r\n"
    "  /uninstall         removes what /install wrote for this copy\r\n"
    "  /installmachine    the same for every user (host manifests beside this program,\r\n"
    "                     keys in HKEY_LOCAL_MACHINE, 32- and 64-bit views); run elevated,\r\n"
    "                     as the client's installer does\r\n"
    "  /uninstallmachine  removes what /installmachine wrote for this copy\r\n"
    "The exit code is 0, or the Windows error code (5: access denied).\r\n"
    "The browsers start it with arguments of their own, as their native messaging host.\r\n";

using HostAction = DWORD (*)(const std::wstring&, bridge::HostScope, const bridge::HostPlaces&);

DWORD withOwnPath(HostAction action, bridge::HostScope scope) {
    std::wstring path;
    DWORD result = vontara::getModulePath(nullptr, path);
    bridge::HostPlaces places;
    if (result == ERROR_SUCCESS) result = bridge::systemHostPlaces(scope, places);
    return result != ERROR_SUCCESS ? result : action(path, scope, places);
}

// The installation switches, each alone on the command line.
struct Switch {
    const char* name;
    HostAction action;
    bridge::HostScope scope;
};
const Switch kSwitches[] = {
    {"/install", bridge::installHost, bridge::HostScope::currentUser},
    {"/uninstall", bridge::uninstallHost, bridge::HostScope::currentUser},
    {"/installmachine", bridge::installHost, bridge::HostScope::machine},
    {"/uninstallmachine", bridge::uninstallHost, bridge::HostScope::machine},
};

// Standard output is the browsers' channel: the usage goes to standard error.
int usage() {
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), kUsage, sizeof kUsage - 1, &written, nullptr);
    return ERROR_INVALID_PARAMETER;
}

// The shell's URL handlers may need an apartment; OLE1 DDE is not wanted.
// Left when the session ends, however it ends.
class Apartment {
public:
    Apartment() : entered_(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE))) {}
    Apartment(const Apartment&) = delete;
    Apartment& operator=(const Apartment&) = delete;
    ~Apartment() {
        if (entered_) CoUninitialize();
    }

private:
    bool entered_;
};

int run(int argc, wchar_t** argv) {
    std::vector<std::wstring> arguments(argv + (argc > 0 ? 1 : 0), argv + (argc > 0 ? argc : 0));
    for (const Switch& option : kSwitches) {
        if (arguments.empty() || !vontara::equalsFoldedAscii<wchar_t>(arguments[0], option.name)) continue;
        if (arguments.size() > 1) return usage();
        return static_cast<int>(withOwnPath(option.action, option.scope));
    }
    // Any other switch is a mistyped command, unless the arguments are a
    // browser's: Firefox passes its manifest's path first, a Unix path when
    // it runs the host through Wine.
    if (!arguments.empty() && !arguments[0].empty() && arguments[0][0] == L'/' && !bridge::isKnownCaller(arguments)) {
        return usage();
    }

    const Apartment apartment;
    bridge::HandleSource input(GetStdHandle(STD_INPUT_HANDLE));
    bridge::HandleSink output(GetStdHandle(STD_OUTPUT_HANDLE));
    bridge::SystemClientPort client;
    bridge::runSession(input, output, client, bridge::isKnownCaller(arguments));
    return 0;
}

}  // namespace

// No exception leaves the program: one (in practice an allocation failure)
// ends an installation or the browser's session with ERROR_NOT_ENOUGH_MEMORY.
int wmain(int argc, wchar_t** argv) {
    return vontara::resultOrFailure(static_cast<int>(ERROR_NOT_ENOUGH_MEMORY),
                                    [argc, argv] { return run(argc, argv); });
}
