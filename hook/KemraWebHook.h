// The hook object: a browser helper object that takes over downloads of
// captured links, and a scriptable object whose AddLink hands a link to the
// client. It is its own sink for the browser's DWebBrowserEvents2.
#pragma once

#include <windows.h>
#include <ocidl.h>

#include <string>

#include "hook/com/ComOwners.h"
#include "hook/IKemraWebHook.h"
#include "hook/com/InterfaceTable.h"
#include "hook/com/SiteHolder.h"

class KemraWebHook : public IKemraWebHook, public IObjectWithSite {
public:
    // IDispatch, from the type information of IKemraWebHook. Invoke first
    // handles BeforeNavigate2, NavigateComplete2 and FileDownload while the
    // hook is enabled, then passes every call on unchanged.
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override;
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT index, LCID locale, ITypeInfo** out) override;
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID locale, DISPID* ids) override;
    HRESULT STDMETHODCALLTYPE Invoke(DISPID member, REFIID iid, LCID locale, WORD flags, DISPPARAMS* params,
                                     VARIANT* result, EXCEPINFO* exception, UINT* argumentError) override;

    // IKemraWebHook
    HRESULT STDMETHODCALLTYPE AddLink(VARIANT oLink) override;

    // IObjectWithSite: leaves the old site's events, stores the new site and joins its events.
    HRESULT STDMETHODCALLTYPE SetSite(IUnknown* site) override;
    HRESULT STDMETHODCALLTYPE GetSite(REFIID iid, void** out) override;

    // For the ComObject wrappers.
    HRESULT internalQueryInterface(REFIID iid, void** out);
    IUnknown* identity() { return static_cast<IKemraWebHook*>(this); }
    // Refuses creation with E_FAIL while the hook is off; aggregates the free-threaded marshaler.
    HRESULT finalConstruct();
    // Leaves the site's events, then releases the site and the marshaler.
    void finalRelease();
    // The object itself, or the outer object when aggregated.
    virtual IUnknown* controllingUnknown() = 0;

protected:
    KemraWebHook() = default;
    ~KemraWebHook() = default;

private:
    // The site's DWebBrowserEvents2 connection point, or none.
    ComPtr<IConnectionPoint> browserEventsPoint() const;
    void connectBrowserEvents();
    void disconnectBrowserEvents();
    void onBeforeNavigate2(const DISPPARAMS* params);
    void onNavigateComplete2(const DISPPARAMS* params);
    void onFileDownload(const DISPPARAMS* params);

    static const InterfaceEntry<KemraWebHook> interfaces_[5];

    SiteHolder site_;
    ComPtr<IUnknown> marshaler_;  // inner unknown of the free-threaded marshaler
    DWORD eventCookie_ = 0;       // 0 while not connected
    std::wstring pendingLink_;    // the last captured navigation, empty when none
};

// Creates a hook object, plain or aggregated into outer, and hands out iid.
HRESULT createKemraWebHook(IUnknown* outer, REFIID iid, void** out);
