// A site for IObjectWithSite::SetSite that stands in for the browser: a
// connection-point container whose DWebBrowserEvents2 connection point records
// every Advise and Unadvise and keeps the sink, so that a test can fire the
// browser's events at it. Lives as long as the test; Release never frees it.
#pragma once

#include <windows.h>
#include <ocidl.h>

#include <vector>

#include "hook/com/ComOwners.h"

namespace hook_testing {

class FakeSite : public IConnectionPointContainer {
public:
    struct Options {
        bool container = true;     // answers IConnectionPointContainer
        bool adviseFails = false;  // Advise fails without writing the cookie
        DWORD firstCookie = 41;
    };

    FakeSite() : FakeSite(Options{}) {}
    explicit FakeSite(Options options) : options_(options), nextCookie_(options.firstCookie), point_(*this) {}

    IUnknown* unknown() { return static_cast<IConnectionPointContainer*>(this); }
    LONG references() const { return references_; }
    const std::vector<DWORD>& advised() const { return advised_; }      // cookies handed out
    const std::vector<DWORD>& unadvised() const { return unadvised_; }  // cookies given back
    IDispatch* sink() const { return sink_.get(); }                     // null when none is advised

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override;
    ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&references_)); }
    ULONG STDMETHODCALLTYPE Release() override { return static_cast<ULONG>(InterlockedDecrement(&references_)); }
    HRESULT STDMETHODCALLTYPE EnumConnectionPoints(IEnumConnectionPoints**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE FindConnectionPoint(REFIID iid, IConnectionPoint** out) override;

private:
    class Point : public IConnectionPoint {
    public:
        explicit Point(FakeSite& site) : site_(site) {}
        HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override;
        ULONG STDMETHODCALLTYPE AddRef() override { return site_.AddRef(); }
        ULONG STDMETHODCALLTYPE Release() override { return site_.Release(); }
        HRESULT STDMETHODCALLTYPE GetConnectionInterface(IID* iid) override;
        HRESULT STDMETHODCALLTYPE GetConnectionPointContainer(IConnectionPointContainer** out) override;
        HRESULT STDMETHODCALLTYPE Advise(IUnknown* sink, DWORD* cookie) override;
        HRESULT STDMETHODCALLTYPE Unadvise(DWORD cookie) override;
        HRESULT STDMETHODCALLTYPE EnumConnections(IEnumConnections**) override { return E_NOTIMPL; }

    private:
        FakeSite& site_;
    };

    Options options_;
    LONG references_ = 0;
    DWORD nextCookie_;
    DWORD sinkCookie_ = 0;
    ComPtr<IDispatch> sink_;
    std::vector<DWORD> advised_;
    std::vector<DWORD> unadvised_;
    Point point_;
};

}  // namespace hook_testing
