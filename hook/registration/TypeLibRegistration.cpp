#include "hook/registration/TypeLibRegistration.h"

#include <exdisp.h>
#include <oleauto.h>

#include <cwchar>
#include <optional>
#include <string>

#include "hook/com/ComOwners.h"
#include "hook/HookIdentifiers.h"
#include "common/ModulePath.h"
#include "common/PathText.h"
#include "common/RegistryKey.h"
#include "hook/registration/RegistrySnapshot.h"

namespace {

// The key of an interface below the classes root: Interface\{...}.
std::wstring interfaceKey(REFIID iid) {
    wchar_t text[39] = {};  // braces, 32 digits, 4 hyphens and the terminator
    StringFromGUID2(iid, text, 39);
    return std::wstring(L"Interface\\") + text;
}

using RegisterForUser = HRESULT(WINAPI*)(ITypeLib*, OLECHAR*, OLECHAR*);
using UnregisterForUser = HRESULT(WINAPI*)(REFGUID, WORD, WORD, LCID, SYSKIND);

template <typename Function>
Function oleAutomationExport(const char* name) {
    const HMODULE oleAutomation = GetModuleHandleW(L"OLEAUT32.DLL");
    if (oleAutomation == nullptr) return nullptr;
    // Through void (*)() so that the compiler accepts the change of signature.
    return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(GetProcAddress(oleAutomation, name)));
}

// The module file's own library, or the .tlb file beside it.
HRESULT loadLibraryOfModule(HINSTANCE module, ComPtr<ITypeLib>& library, ScopedBstr& loadedPath) {
    std::wstring path;
    const DWORD error = vontara::getModulePath(module, path);
    if (error != ERROR_SUCCESS) return HRESULT_FROM_WIN32(error);
    HRESULT result = LoadTypeLib(path.c_str(), library.receive());
    if (FAILED(result)) {
        const std::size_t folderEnd = vontara::lastSeparatorOf(path);
        const std::size_t dot = path.rfind(L'.');
        if (dot != std::wstring::npos && (folderEnd == std::wstring::npos || dot > folderEnd)) path.erase(dot);
        path += L".tlb";
        if (path.size() + 1 > MAX_PATH) return E_FAIL;
        result = LoadTypeLib(path.c_str(), library.receive());
        if (FAILED(result)) return result;
    }
    loadedPath = ScopedBstr(SysAllocString(path.c_str()));
    return loadedPath.get() != nullptr ? S_OK : E_OUTOFMEMORY;
}

// The platform call's failure first; else a key of others that could not be
// put back after it.
HRESULT firstFailure(HRESULT call, LONG putBack) {
    if (FAILED(call) || putBack == ERROR_SUCCESS) return call;
    return HRESULT_FROM_WIN32(putBack);
}

}  // namespace

HRESULT registerTypeLibrary(HINSTANCE module, bool perUser) {
    ComPtr<ITypeLib> library;
    ScopedBstr path;
    HRESULT result = loadLibraryOfModule(module, library, path);
    if (FAILED(result)) return result;

    // The help folder is the one of the library's help file, if it names one.
    ScopedBstr helpFile;
    std::wstring helpFolder;
    const bool hasHelpFile =
        SUCCEEDED(library.get()->GetDocumentation(-1, nullptr, nullptr, nullptr, helpFile.receive())) &&
        helpFile.get() != nullptr;
    if (hasHelpFile) {
        helpFolder = helpFile.get();
        const std::size_t end = helpFolder.find_last_of(L"\\/:");
        helpFolder.erase(end == std::wstring::npos ? 0 : end + 1);
    }
    OLECHAR* helpDirectory = hasHelpFile ? helpFolder.data() : nullptr;

    TLIBATTR* attributes = nullptr;
    GUID libraryId = GUID_NULL;
    if (SUCCEEDED(library.get()->GetLibAttr(&attributes))) {
        libraryId = attributes->guid;
        library.get()->ReleaseTLibAttr(attributes);
    }
    // The browser's event interface: our library carries a copy of it.
    const std::wstring browserEventsKey = interfaceKey(DIID_DWebBrowserEvents2);
    InterfaceKeyKeeper browserEvents(browserEventsKey.c_str(), &libraryId);
    const RegisterForUser forUser = perUser ? oleAutomationExport<RegisterForUser>("RegisterTypeLibForUser") : nullptr;
    result = forUser != nullptr ? forUser(library.get(), path.get(), helpDirectory)
                                : RegisterTypeLib(library.get(), path.get(), helpDirectory);
    return firstFailure(result, browserEvents.putBack());
}

HRESULT unregisterTypeLibrary(HINSTANCE module, bool perUser, bool otherBitnessStays) {
    ComPtr<ITypeLib> library;
    ScopedBstr path;
    HRESULT result = loadLibraryOfModule(module, library, path);
    if (FAILED(result)) return result;

    TLIBATTR* attributes = nullptr;
    result = library.get()->GetLibAttr(&attributes);
    if (FAILED(result)) return result;
    {
        // While the other bitness's DLL stays registered, the interface keys it
        // shares with us stay as they are, whoever they belong to.
        const GUID* const unlessOurs = otherBitnessStays ? nullptr : &attributes->guid;
        const std::wstring browserEventsKey = interfaceKey(DIID_DWebBrowserEvents2);
        InterfaceKeyKeeper browserEvents(browserEventsKey.c_str(), unlessOurs);
        // Our own dual interface, which the other bitness's DLL shares.
        const std::wstring hookInterfaceKey = interfaceKey(IID_IKemraWebHook);
        std::optional<InterfaceKeyKeeper> hookInterface;
        if (otherBitnessStays) hookInterface.emplace(hookInterfaceKey.c_str(), nullptr);
        const UnregisterForUser forUser =
            perUser ? oleAutomationExport<UnregisterForUser>("UnRegisterTypeLibForUser") : nullptr;
        if (forUser != nullptr) {
            result = forUser(attributes->guid, attributes->wMajorVerNum, attributes->wMinorVerNum, attributes->lcid,
                             attributes->syskind);
        } else {
            result = UnRegisterTypeLib(attributes->guid, attributes->wMajorVerNum, attributes->wMinorVerNum,
                                       attributes->lcid, attributes->syskind);
        }
        result = firstFailure(result, browserEvents.putBack());
        if (hookInterface) result = firstFailure(result, hookInterface->putBack());
    }
    library.get()->ReleaseTLibAttr(attributes);
    return result;
}

bool typeLibraryRegisteredPerUser(HINSTANCE module) {
    ComPtr<ITypeLib> library;
    ScopedBstr path;
    if (FAILED(loadLibraryOfModule(module, library, path))) return false;
    TLIBATTR* attributes = nullptr;
    if (FAILED(library.get()->GetLibAttr(&attributes))) return false;
    // TypeLib\{library}\major.minor\locale\platform, the numbers in hex.
    wchar_t libraryId[39] = {};
    StringFromGUID2(attributes->guid, libraryId, 39);
    wchar_t numbers[64] = {};
    std::swprintf(numbers, 64, L"\\%x.%x\\%lx\\", static_cast<unsigned>(attributes->wMajorVerNum),
                  static_cast<unsigned>(attributes->wMinorVerNum), static_cast<unsigned long>(attributes->lcid));
    const wchar_t* const platform = attributes->syskind == SYS_WIN64 ? L"win64" : L"win32";
    library.get()->ReleaseTLibAttr(attributes);
    const std::wstring key = std::wstring(L"Software\\Classes\\TypeLib\\") + libraryId + numbers + platform;
    vontara::RegistryKey opened;
    return opened.open(HKEY_CURRENT_USER, key.c_str(), KEY_QUERY_VALUE) == ERROR_SUCCESS;
}
