#include "tests/hook/FakeSite.h"

#include <exdisp.h>
#include <olectl.h>

namespace hook_testing {

HRESULT FakeSite::QueryInterface(REFIID iid, void** out) {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    if (IsEqualIID(iid, IID_IUnknown) || (options_.container && IsEqualIID(iid, IID_IConnectionPointContainer))) {
        *out = static_cast<IConnectionPointContainer*>(this);
        AddRef();
        return S_OK;
    }
    return E_NOINTERFACE;
}

HRESULT FakeSite::FindConnectionPoint(REFIID iid, IConnectionPoint** out) {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    if (!IsEqualIID(iid, DIID_DWebBrowserEvents2)) return CONNECT_E_NOCONNECTION;
    *out = &point_;
    point_.AddRef();
    return S_OK;
}

HRESULT FakeSite::Point::QueryInterface(REFIID iid, void** out) {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    if (!IsEqualIID(iid, IID_IUnknown) && !IsEqualIID(iid, IID_IConnectionPoint)) return E_NOINTERFACE;
    *out = static_cast<IConnectionPoint*>(this);
    AddRef();
    return S_OK;
}

HRESULT FakeSite::Point::GetConnectionInterface(IID* iid) {
    if (iid == nullptr) return E_POINTER;
    *iid = DIID_DWebBrowserEvents2;
    return S_OK;
}

HRESULT FakeSite::Point::GetConnectionPointContainer(IConnectionPointContainer** out) {
    if (out == nullptr) return E_POINTER;
    *out = &site_;
    site_.AddRef();
    return S_OK;
}

HRESULT FakeSite::Point::Advise(IUnknown* sink, DWORD* cookie) {
    if (site_.options_.adviseFails) return CONNECT_E_CANNOTCONNECT;
    if (sink == nullptr || cookie == nullptr) return E_POINTER;
    // As a browser does: the sink must be the event interface.
    ComPtr<IDispatch> events;
    if (FAILED(sink->QueryInterface(DIID_DWebBrowserEvents2, events.receiveVoid()))) return CONNECT_E_CANNOTCONNECT;
    site_.sink_ = events;
    site_.sinkCookie_ = *cookie = site_.nextCookie_++;
    site_.advised_.push_back(*cookie);
    return S_OK;
}

HRESULT FakeSite::Point::Unadvise(DWORD cookie) {
    site_.unadvised_.push_back(cookie);
    if (!site_.sink_ || cookie != site_.sinkCookie_) return CONNECT_E_NOCONNECTION;
    site_.sink_.reset();
    site_.sinkCookie_ = 0;
    return S_OK;
}

}  // namespace hook_testing
