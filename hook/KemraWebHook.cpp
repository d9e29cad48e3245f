#include "hook/KemraWebHook.h"

#include <exdisp.h>
#include <exdispid.h>

#include <new>

#include "hook/com/ComObject.h"
#include "hook/HookIdentifiers.h"
#include "hook/HookSettings.h"
#include "hook/LinkClassification.h"
#include "hook/LinkHandOff.h"
#include "hook/com/TypeInfoHolder.h"

namespace {

TypeInfoHolder hookTypeInfo(LIBID_KemraWebHookLib, kHookLibraryMajorVersion, kHookLibraryMinorVersion,
                            IID_IKemraWebHook);

// The argument at index (last parameter first) of an event with the published
// argument count, if it has the published type; null otherwise.
const VARIANT* eventArgument(const DISPPARAMS* params, UINT count, UINT index, VARTYPE type) {
    if (params == nullptr || params->cArgs != count || params->rgvarg == nullptr) return nullptr;
    const VARIANT* argument = &params->rgvarg[index];
    return V_VT(argument) == type ? argument : nullptr;
}

}  // namespace

const InterfaceEntry<KemraWebHook> KemraWebHook::interfaces_[5] = {
    {&IID_IKemraWebHook, [](KemraWebHook* o) -> IUnknown* { return static_cast<IKemraWebHook*>(o); }, false},
    {&IID_IDispatch, [](KemraWebHook* o) -> IUnknown* { return static_cast<IKemraWebHook*>(o); }, false},
    {&DIID_DWebBrowserEvents2, [](KemraWebHook* o) -> IUnknown* { return static_cast<IKemraWebHook*>(o); }, false},
    {&IID_IMarshal, [](KemraWebHook* o) -> IUnknown* { return o->marshaler_.get(); }, true},
    {&IID_IObjectWithSite, [](KemraWebHook* o) -> IUnknown* { return static_cast<IObjectWithSite*>(o); }, false},
};

HRESULT KemraWebHook::internalQueryInterface(REFIID iid, void** out) {
    return queryInterfaceTable(this, interfaces_, iid, out);
}

HRESULT KemraWebHook::finalConstruct() {
    if (!isHookEnabled()) return E_FAIL;
    return CoCreateFreeThreadedMarshaler(controllingUnknown(), marshaler_.receive());
}

void KemraWebHook::finalRelease() {
    disconnectBrowserEvents();
    site_.clear();
    marshaler_.reset();
}

HRESULT KemraWebHook::GetTypeInfoCount(UINT* count) { return hookTypeInfo.getTypeInfoCount(count); }

HRESULT KemraWebHook::GetTypeInfo(UINT index, LCID, ITypeInfo** out) { return hookTypeInfo.getTypeInfo(index, out); }

HRESULT KemraWebHook::GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) {
    return hookTypeInfo.getIDsOfNames(names, count, ids);
}

HRESULT KemraWebHook::Invoke(DISPID member, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                             EXCEPINFO* exception, UINT* argumentError) {
    if (isHookEnabled()) {
        try {
            switch (member) {
            case DISPID_BEFORENAVIGATE2:
                onBeforeNavigate2(params);
                break;
            case DISPID_NAVIGATECOMPLETE2:
                onNavigateComplete2(params);
                break;
            case DISPID_FILEDOWNLOAD:
                onFileDownload(params);
                break;
            default:
                break;
            }
        } catch (const std::bad_alloc&) {
            // Events have no error path: a URL that cannot be copied is dropped.
        }
    }
    // The browser's events are no members of IKemraWebHook: for them this is
    // the type information's answer for an unknown member.
    return hookTypeInfo.invoke(static_cast<IKemraWebHook*>(this), member, flags, params, result, exception,
                               argumentError);
}

void KemraWebHook::onBeforeNavigate2(const DISPPARAMS* params) {
    // BeforeNavigate2(pDisp, URL, Flags, TargetFrameName, PostData, Headers, Cancel).
    const VARIANT* url = eventArgument(params, 7, 5, VT_BYREF | VT_VARIANT);
    if (url == nullptr || V_VARIANTREF(url) == nullptr || V_VT(V_VARIANTREF(url)) != VT_BSTR) return;
    pendingLink_.clear();
    const wchar_t* text = V_BSTR(V_VARIANTREF(url)) != nullptr ? V_BSTR(V_VARIANTREF(url)) : L"";
    // The decision includes the hand-off's bound: a longer link is left to the
    // browser's own download.
    if (isCapturedLink(text, readCaptureList())) pendingLink_ = text;
}

void KemraWebHook::onNavigateComplete2(const DISPPARAMS* params) {
    // NavigateComplete2(pDisp, URL): neither is looked at.
    if (params == nullptr || params->cArgs != 2) return;
    pendingLink_.clear();
}

void KemraWebHook::onFileDownload(const DISPPARAMS* params) {
    // FileDownload(ActiveDocument, Cancel).
    const VARIANT* cancel = eventArgument(params, 2, 0, VT_BYREF | VT_BOOL);
    if (cancel == nullptr || V_BOOLREF(cancel) == nullptr || pendingLink_.empty()) return;
    // The shell's answer is not looked at: the browser's download is cancelled
    // even when no handler took the link, as the hook has always done.
    handOffLink(pendingLink_.c_str());
    pendingLink_.clear();
    *V_BOOLREF(cancel) = VARIANT_TRUE;
}

HRESULT KemraWebHook::AddLink(VARIANT oLink) {
    // Exactly a string: a string by reference, a number or an empty value does
    // nothing. handOffLink drops a link whose hand-off exceeds the bound;
    // S_OK whether or not the shell took the link.
    if (V_VT(&oLink) == VT_BSTR) handOffLink(V_BSTR(&oLink) != nullptr ? V_BSTR(&oLink) : L"");
    return S_OK;
}

HRESULT KemraWebHook::SetSite(IUnknown* site) {
    disconnectBrowserEvents();
    site_.store(site);
    connectBrowserEvents();
    return S_OK;
}

HRESULT KemraWebHook::GetSite(REFIID iid, void** out) { return site_.getSite(iid, out); }

ComPtr<IConnectionPoint> KemraWebHook::browserEventsPoint() const {
    ComPtr<IConnectionPoint> point;
    if (site_.get() == nullptr) return point;
    ComPtr<IConnectionPointContainer> container;
    if (FAILED(site_.get()->QueryInterface(IID_IConnectionPointContainer, container.receiveVoid())) || !container) {
        return point;
    }
    if (FAILED(container->FindConnectionPoint(DIID_DWebBrowserEvents2, point.receive()))) point.reset();
    return point;
}

void KemraWebHook::connectBrowserEvents() {
    // A failing Advise leaves the object without events; there is no one to tell.
    if (const ComPtr<IConnectionPoint> point = browserEventsPoint()) {
        point->Advise(static_cast<IKemraWebHook*>(this), &eventCookie_);
    }
}

void KemraWebHook::disconnectBrowserEvents() {
    if (const ComPtr<IConnectionPoint> point = browserEventsPoint()) {
        point->Unadvise(eventCookie_);
        eventCookie_ = 0;
    }
}

HRESULT createKemraWebHook(IUnknown* outer, REFIID iid, void** out) {
    if (outer == nullptr) return ComObject<KemraWebHook>::create(iid, out);
    return AggregatedObject<KemraWebHook>::create(outer, iid, out);
}
