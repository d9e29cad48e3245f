// The DLL's process entry and the exports that serve its class object.
#include <windows.h>

#include "HookModule.h"
#include "VontaraClient.h"

namespace {

// The Windows shell loads browser helper objects too; the hook stays out of it.
bool isShellHost() {
    constexpr wchar_t kShellName[] = L"\\explorer.exe";
    constexpr int kShellNameLength = sizeof kShellName / sizeof kShellName[0] - 1;
    wchar_t path[vontara::kMaxTextLength + 1] = {};
    GetModuleFileNameW(nullptr, path, vontara::kMaxTextLength + 1);
    const int length = lstrlenW(path);
    return length >= kShellNameLength && lstrcmpiW(path + length - kShellNameLength, kShellName) == 0;
}

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason != DLL_PROCESS_ATTACH) return TRUE;
    hookModule().setInstance(instance);
    if (isShellHost()) return FALSE;
    return hookModule().initFailed() ? FALSE : TRUE;
}

STDAPI DllCanUnloadNow() { return hookModule().lockCount() == 0 ? S_OK : S_FALSE; }

STDAPI DllGetClassObject(REFCLSID classId, REFIID iid, LPVOID* out) {
    return hookModule().getClassObject(classId, iid, out);
}
