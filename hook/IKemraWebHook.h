// The hook's scriptable dual interface: IDispatch and AddLink in the eighth
// slot, as the type library describes it.
#pragma once

#include <windows.h>
#include <oaidl.h>

struct IKemraWebHook : public IDispatch {
    // DISPID 1. Hands a string link to the client; anything else is ignored.
    // Fails when the shell refuses the link, else S_OK (also beyond the bound).
    virtual HRESULT STDMETHODCALLTYPE AddLink(VARIANT oLink) = 0;
};
