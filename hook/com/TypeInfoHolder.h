// The standard IDispatch of a dual interface, driven by the type information
// in the module's type library, which is loaded once per process.
#pragma once

#include <windows.h>
#include <oaidl.h>

#include "hook/com/ComOwners.h"

class TypeInfoHolder {
public:
    TypeInfoHolder(const GUID& libraryId, WORD majorVersion, WORD minorVersion, const IID& iid)
        : libraryId_(libraryId), majorVersion_(majorVersion), minorVersion_(minorVersion), iid_(iid) {}
    TypeInfoHolder(const TypeInfoHolder&) = delete;
    TypeInfoHolder& operator=(const TypeInfoHolder&) = delete;

    // The interface's type information, from the module's own TYPELIB resource
    // (this platform's library, whatever the registry says).
    HRESULT typeInfo(ITypeInfo** out);

    HRESULT getTypeInfoCount(UINT* count);
    HRESULT getTypeInfo(UINT index, ITypeInfo** out);
    HRESULT getIDsOfNames(LPOLESTR* names, UINT count, DISPID* ids);
    HRESULT invoke(IDispatch* self, DISPID member, WORD flags, DISPPARAMS* params, VARIANT* result,
                   EXCEPINFO* exception, UINT* argumentError);

private:
    HRESULT load(ITypeInfo** out);

    const GUID& libraryId_;
    const WORD majorVersion_;
    const WORD minorVersion_;
    const IID& iid_;
    ComPtr<ITypeInfo> info_;  // guarded by the module's static-data lock
};
