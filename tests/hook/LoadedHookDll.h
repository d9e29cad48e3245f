// The built hook DLL loaded into the test process: its class-object exports,
// and the hook objects made through them.
#pragma once

#include <windows.h>
#include <objbase.h>

#include <memory>
#include <string>

#include "hook/com/ComOwners.h"
#include "common/ScopedWin.h"
#include "hook/IKemraWebHook.h"
#include "tests/support/ScratchFolder.h"

namespace hook_testing {

class LoadedHookDll {
public:
    // The DLL in bin/, or (fresh) a copy of it under a name of its own, whose
    // module state (class object, lock count, type information) is new.
    explicit LoadedHookDll(bool fresh = false);
    ~LoadedHookDll();
    LoadedHookDll(const LoadedHookDll&) = delete;
    LoadedHookDll& operator=(const LoadedHookDll&) = delete;

    bool loaded() const { return module_.valid(); }
    HMODULE module() const { return module_.get(); }
    const std::wstring& path() const { return path_; }

    HRESULT getClassObject(REFCLSID classId, REFIID iid, void** out) const;
    HRESULT canUnloadNow() const;

    ComPtr<IClassFactory> classFactory() const;
    // A new hook object through the class factory; null when creation fails.
    ComPtr<IKemraWebHook> createHook(HRESULT* result = nullptr) const;

private:
    std::unique_ptr<testing_support::ScratchFolder> folder_;
    std::wstring path_;
    vontara::ScopedLibrary module_;  // freed before the folder of its copy goes
    HRESULT(STDAPICALLTYPE* getClassObject_)(REFCLSID, REFIID, void**) = nullptr;
    HRESULT(STDAPICALLTYPE* canUnloadNow_)() = nullptr;
};

// Turns the hook on or off and sets its capture list in the current user's
// (possibly sandboxed) keys.
void setHookEnabled(bool enabled);
void setCaptureList(const std::wstring& list);

}  // namespace hook_testing
