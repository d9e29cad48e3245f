#include "tests/hook/BrowserEventCalls.h"

#include <exdispid.h>

#include "hook/com/ComOwners.h"

namespace hook_testing {

namespace {

VARIANT byRefVariant(VARIANT* target) {
    VARIANT v;
    VariantInit(&v);
    V_VT(&v) = VT_BYREF | VT_VARIANT;
    V_VARIANTREF(&v) = target;
    return v;
}

VARIANT byRefBool(VARIANT_BOOL* target) {
    VARIANT v;
    VariantInit(&v);
    V_VT(&v) = VT_BYREF | VT_BOOL;
    V_BOOLREF(&v) = target;
    return v;
}

VARIANT nullDispatch() {
    VARIANT v;
    VariantInit(&v);
    V_VT(&v) = VT_DISPATCH;
    V_DISPATCH(&v) = nullptr;
    return v;
}

}  // namespace

HRESULT invokeEvent(IDispatch* sink, DISPID member, VARIANT* arguments, UINT count) {
    DISPPARAMS params = {arguments, nullptr, count, 0};
    return sink->Invoke(member, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, nullptr, nullptr, nullptr);
}

HRESULT fireBeforeNavigate2(IDispatch* sink, const std::wstring& url, VARIANT_BOOL* cancel, const VARIANT* postData) {
    ScopedVariant address, flags, frame, noPostData, headers;
    V_VT(address.get()) = VT_BSTR;
    V_BSTR(address.get()) = SysAllocStringLen(url.data(), static_cast<UINT>(url.size()));
    V_VT(flags.get()) = VT_I4;
    V_I4(flags.get()) = 0;
    V_VT(frame.get()) = VT_BSTR;
    V_BSTR(frame.get()) = SysAllocString(L"");
    V_VT(headers.get()) = VT_BSTR;
    V_BSTR(headers.get()) = SysAllocString(L"");
    VARIANT_BOOL ownCancel = VARIANT_FALSE;
    VARIANT arguments[7] = {byRefBool(cancel != nullptr ? cancel : &ownCancel),
                            byRefVariant(headers.get()),
                            postData != nullptr ? *postData : byRefVariant(noPostData.get()),
                            byRefVariant(frame.get()),
                            byRefVariant(flags.get()),
                            byRefVariant(address.get()),
                            nullDispatch()};
    return invokeEvent(sink, DISPID_BEFORENAVIGATE2, arguments, 7);
}

HRESULT fireNavigateComplete2(IDispatch* sink, const std::wstring& url) {
    ScopedVariant address;
    V_VT(address.get()) = VT_BSTR;
    V_BSTR(address.get()) = SysAllocStringLen(url.data(), static_cast<UINT>(url.size()));
    VARIANT arguments[2] = {byRefVariant(address.get()), nullDispatch()};
    return invokeEvent(sink, DISPID_NAVIGATECOMPLETE2, arguments, 2);
}

HRESULT fireFileDownload(IDispatch* sink, VARIANT_BOOL* cancel) {
    VARIANT activeDocument;
    VariantInit(&activeDocument);
    V_VT(&activeDocument) = VT_BOOL;
    V_BOOL(&activeDocument) = VARIANT_FALSE;
    VARIANT arguments[2] = {byRefBool(cancel), activeDocument};
    return invokeEvent(sink, DISPID_FILEDOWNLOAD, arguments, 2);
}

}  // namespace hook_testing
