// What the COM layer asks of the module it serves: the module's lock count,
// which every live object and every outside reference to a class object
// holds, the module's instance handle, and the lock that guards type
// information loaded on first use. The module implements it once.
#pragma once

#include <windows.h>

#include "hook/com/CriticalSection.h"

class ComModule {
public:
    // Module locks; both return the new count.
    virtual LONG lock() = 0;
    virtual LONG unlock() = 0;
    // The module's own handle, where its resources are.
    virtual HINSTANCE instance() const = 0;
    // Guards the one-time loading of type information (TypeInfoHolder).
    virtual CriticalSection& staticDataLock() = 0;

protected:
    ~ComModule() = default;
};

// The module of this binary. The module that links this layer defines it,
// as a DLL defines its own DllAddRef and DllRelease.
ComModule& comModule();
