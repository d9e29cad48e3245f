// The hook DLL's module-wide state, one instance per loaded copy of the
// library: the lock count that every live hook object and every outside
// reference to the class object holds, the two locks, the per-user
// registration switch, and the class table with its cached class object.
// It is the module that the COM layer serves (comModule()).
#pragma once

#include <windows.h>
#include <objbase.h>

#include <atomic>

#include "hook/com/ClassFactory.h"
#include "hook/com/ComModule.h"
#include "hook/com/CriticalSection.h"

class HookModule final : public ComModule {
public:
    HookModule();
    ~HookModule();
    HookModule(const HookModule&) = delete;
    HookModule& operator=(const HookModule&) = delete;

    // The DLL's own module handle, set when DllMain sees the process attach.
    HINSTANCE instance() const override { return instance_; }
    void setInstance(HINSTANCE instance) { instance_ = instance; }

    // Set when one of the two locks could not be created; the DLL then refuses to load.
    bool initFailed() const { return initFailed_; }

    // Set by DllInstall with the command line "user"; nothing clears it.
    bool perUserRegistration() const { return perUserRegistration_; }
    void setPerUserRegistration() { perUserRegistration_ = true; }

    // Module locks; both return the new count.
    LONG lock() override { return ++lockCount_; }
    LONG unlock() override { return --lockCount_; }
    LONG lockCount() const { return lockCount_; }

    // The module's two locks. Each is created with the module, and a failed
    // creation sets initFailed. Resources need none: they are only read, and
    // the registrar builds its replacement list afresh per call.
    // Guards the lazy creation of the class object (checked before and after taking it).
    CriticalSection& classTableLock() { return classTableLock_; }
    // Guards the one-time loading of the type information behind the hook's IDispatch.
    CriticalSection& staticDataLock() override { return staticDataLock_; }

    // DllGetClassObject: the requested interface of the class object, which is
    // created on the first request and then kept until the library unloads.
    HRESULT getClassObject(REFCLSID classId, REFIID iid, void** out);

private:
    // A class of the module: its id, the function that makes its objects,
    // and its class object once made.
    struct ClassEntry {
        const CLSID* classId;
        CreateFunction create;
        std::atomic<IUnknown*> classObject;  // the module's own reference
    };

    HINSTANCE instance_ = nullptr;
    CriticalSection classTableLock_;
    ClassEntry classTable_[1];
    std::atomic<LONG> lockCount_{0};
    bool initFailed_ = false;
    bool perUserRegistration_ = false;
    CriticalSection staticDataLock_;
};

// The one instance of this loaded copy.
HookModule& hookModule();
