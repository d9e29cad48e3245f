// Table-driven QueryInterface: each entry names an interface identifier and
// where the object answers it, either an interface of its own or an
// aggregated inner object that is asked in turn.
#pragma once

#include <windows.h>
#include <objbase.h>

#include <cstddef>

template <class T>
struct InterfaceEntry {
    const IID* iid;
    IUnknown* (*locate)(T* object);  // the interface, or the inner unknown to ask
    bool delegated;                  // ask the located inner unknown
};

// IID_IUnknown gives the first entry's interface. A delegated entry whose
// inner object is not there answers E_NOINTERFACE.
template <class T, std::size_t N>
HRESULT queryInterfaceTable(T* object, const InterfaceEntry<T> (&table)[N], REFIID iid, void** out) {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    if (IsEqualIID(iid, IID_IUnknown)) {
        IUnknown* identity = table[0].locate(object);
        identity->AddRef();
        *out = identity;
        return S_OK;
    }
    for (const InterfaceEntry<T>& entry : table) {
        if (!IsEqualIID(iid, *entry.iid)) continue;
        IUnknown* found = entry.locate(object);
        if (entry.delegated) return found != nullptr ? found->QueryInterface(iid, out) : E_NOINTERFACE;
        found->AddRef();
        *out = found;
        return S_OK;
    }
    return E_NOINTERFACE;
}
