#include "hook/KemraWebHook.h"

#include <exdisp.h>
#include <exdispid.h>

#include "common/ExceptionBoundary.h"
#include "hook/com/ComObject.h"
#include "hook/HookIdentifiers.h"
#include "capture/HookSettings.h"
#include "capture/LinkClassification.h"
#include "capture/LinkHandOff.h"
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

// Whether BeforeNavigate2's PostData argument carries data to post. The
// browser passes a VARIANT by reference ("Pointer to a VARIANT of type
// VT_BYREF|VT_VARIANT that contains the data to send to the server if the
// HTTP POST transaction is being used"), which holds, itself by reference, a
// SAFEARRAY of bytes, or VT_EMPTY when nothing is posted. Every value but an
// empty one at the end of the references counts as POST data, also an array
// without bytes: the client could only repeat such a navigation as a GET.
bool carriesPostData(const VARIANT* argument) {
    const VARIANT* value = argument;
    for (int depth = 0; value != nullptr && V_VT(value) == (VT_BYREF | VT_VARIANT); ++depth) {
        if (depth == 8) return true;  // no layout of the browser's; perhaps a cycle
        value = V_VARIANTREF(value);
    }
    return value != nullptr && V_VT(value) != VT_EMPTY && V_VT(value) != VT_NULL;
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
        // Events have no error path: a URL that cannot be copied is dropped.
        vontara::resultOrFailure(false, [this, member, params] {
            switch (member) {
            case DISPID_BEFORENAVIGATE2: onBeforeNavigate2(params); break;
            case DISPID_NAVIGATECOMPLETE2: onNavigateComplete2(params); break;
            case DISPID_FILEDOWNLOAD: onFileDownload(params); break;
            default: break;
            }
            return true;
        });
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
    // The client fetches a link anew with a GET: a download that answers a
    // POST stays with the browser.
    if (carriesPostData(&params->rgvarg[2])) return;
    const wchar_t* text = V_BSTR(V_VARIANTREF(url)) != nullptr ? V_BSTR(V_VARIANTREF(url)) : L"";
    // The decision includes the hand-off's bound: a longer link is left to the
    // browser's own download.
    if (isCapturedDownload(text, std::nullopt, readCaptureList(), handOffLimit())) pendingLink_ = text;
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
    // Cancelled only once the client's handler has the link: without one (the
    // client removed) the browser's download goes on.
    const bool handed = handOffLink(pendingLink_.c_str()).handed();
    pendingLink_.clear();
    if (handed) *V_BOOLREF(cancel) = VARIANT_TRUE;
}

HRESULT KemraWebHook::AddLink(VARIANT oLink) {
    // Exactly a string: a string by reference, a number or an empty value does
    // nothing. A link whose hand-off exceeds the bound is dropped with S_OK; a
    // refusal fails with its reason, which the context-menu page reports.
    if (V_VT(&oLink) != VT_BSTR) return S_OK;
    const HandOffResult result = handOffLink(V_BSTR(&oLink) != nullptr ? V_BSTR(&oLink) : L"");
    if (result.outcome != HandOffResult::Refused) return S_OK;
    return HRESULT_FROM_WIN32(result.error);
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
