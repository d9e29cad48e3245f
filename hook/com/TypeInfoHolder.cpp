#include "hook/com/TypeInfoHolder.h"

#include <string>

#include "hook/com/ComModule.h"
#include "common/ModulePath.h"

// Always the module's own library: a registered one may be the other
// bitness's (a 64-bit LoadRegTypeLib falls back to the win32 registration),
// whose vtable offsets do not fit this process.
HRESULT TypeInfoHolder::load(ITypeInfo** out) {
    std::wstring path;
    const DWORD error = vontara::getModulePath(comModule().instance(), path);
    if (error != ERROR_SUCCESS) return HRESULT_FROM_WIN32(error);
    // Loaded only, not registered: using the object must not change the registry.
    ComPtr<ITypeLib> library;
    HRESULT result = LoadTypeLibEx(path.c_str(), REGKIND_NONE, library.receive());
    if (FAILED(result)) return result;
    // The resource must be the library that this interface belongs to.
    TLIBATTR* attributes = nullptr;
    result = library->GetLibAttr(&attributes);
    if (FAILED(result)) return result;
    const bool expected = IsEqualGUID(attributes->guid, libraryId_) && attributes->wMajorVerNum == majorVersion_ &&
                          attributes->wMinorVerNum == minorVersion_;
    library->ReleaseTLibAttr(attributes);
    if (!expected) return TYPE_E_CANTLOADLIBRARY;
    return library->GetTypeInfoOfGuid(iid_, out);
}

HRESULT TypeInfoHolder::typeInfo(ITypeInfo** out) {
    *out = nullptr;
    ScopedLock guard(comModule().staticDataLock());
    if (!info_) {
        const HRESULT result = load(info_.receive());
        if (FAILED(result)) return result;
    }
    *out = info_.get();
    (*out)->AddRef();
    return S_OK;
}

HRESULT TypeInfoHolder::getTypeInfoCount(UINT* count) {
    if (count == nullptr) return E_POINTER;
    *count = 1;
    return S_OK;
}

HRESULT TypeInfoHolder::getTypeInfo(UINT index, ITypeInfo** out) {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    if (index != 0) return DISP_E_BADINDEX;
    return typeInfo(out);
}

HRESULT TypeInfoHolder::getIDsOfNames(LPOLESTR* names, UINT count, DISPID* ids) {
    ComPtr<ITypeInfo> info;
    const HRESULT result = typeInfo(info.receive());
    if (FAILED(result)) return result;
    return info->GetIDsOfNames(names, count, ids);
}

HRESULT TypeInfoHolder::invoke(IDispatch* self, DISPID member, WORD flags, DISPPARAMS* params, VARIANT* result,
                               EXCEPINFO* exception, UINT* argumentError) {
    ComPtr<ITypeInfo> info;
    const HRESULT loaded = typeInfo(info.receive());
    if (FAILED(loaded)) return loaded;
    return info->Invoke(self, member, flags, params, result, exception, argumentError);
}
