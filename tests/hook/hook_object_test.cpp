// The hook object through the DLL's class object: its interfaces, aggregation,
// the pending-link state machine driven through Invoke, AddLink and the site.
// Settings and the URL handler live in a registry sandbox; the handler is the
// real url_recorder.exe, started by the shell.
#include <gtest/gtest.h>

#include <exdisp.h>
#include <exdispid.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "tests/hook/BrowserEventCalls.h"
#include "tests/hook/FakeSite.h"
#include "hook/HookIdentifiers.h"
#include "capture/LinkHandOff.h"
#include "tests/hook/LoadedHookDll.h"
#include "tests/support/ProcessRunner.h"
#include "tests/support/RegistrySandbox.h"
#include "tests/support/UrlRecorder.h"
#include "common/VontaraClient.h"

namespace {

using namespace hook_testing;
using testing_support::RegistrySandbox;
using testing_support::UrlRecorder;

std::wstring handedOff(const std::wstring& link) { return L"lumbrel://url:" + link; }

std::vector<std::wstring> sorted(std::vector<std::wstring> texts) {
    std::sort(texts.begin(), texts.end());
    return texts;
}

class HookObject : public ::testing::Test {
protected:
    HookObject() {
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        setHookEnabled(true);
        setCaptureList(L"|zip|rar|exe|");
    }
    ~HookObject() override { CoUninitialize(); }

    ComPtr<IKemraWebHook> createHook() {
        HRESULT result = E_FAIL;
        ComPtr<IKemraWebHook> hook = library.createHook(&result);
        EXPECT_EQ(result, S_OK);
        return hook;
    }

    template <class T>
    static ComPtr<T> query(IUnknown* object, REFIID iid, HRESULT* result = nullptr) {
        ComPtr<T> answer;
        const HRESULT r = object->QueryInterface(iid, answer.receiveVoid());
        if (result != nullptr) *result = r;
        return answer;
    }

    static IUnknown* identityOf(IUnknown* object) {
        IUnknown* identity = nullptr;
        object->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity));
        if (identity != nullptr) identity->Release();
        return identity;
    }

    RegistrySandbox sandbox;
    UrlRecorder recorder{HKEY_CLASSES_ROOT, L""};
    LoadedHookDll library;
};

// --- creation and interfaces ------------------------------------------------

TEST_F(HookObject, CreationIsRefusedWhileTheHookIsOff) {
    setHookEnabled(false);
    HRESULT result = S_OK;
    EXPECT_FALSE(library.createHook(&result));
    EXPECT_EQ(result, E_FAIL);
    EXPECT_EQ(library.canUnloadNow(), S_OK);  // the refused object left no lock behind

    testing_support::deleteTree(HKEY_CURRENT_USER, vontara::kDownloadsKey);  // absent is off as well
    EXPECT_FALSE(library.createHook(&result));
    EXPECT_EQ(result, E_FAIL);
}

TEST_F(HookObject, AnswersItsFiveInterfacesWithOneIdentity) {
    const ComPtr<IKemraWebHook> hook = createHook();
    ASSERT_TRUE(hook);
    IUnknown* const dispatchInterface = hook.get();

    const IID* const interfaces[] = {&IID_IKemraWebHook, &IID_IDispatch, &DIID_DWebBrowserEvents2, &IID_IMarshal,
                                     &IID_IObjectWithSite};
    for (const IID* iid : interfaces) {
        HRESULT result = E_FAIL;
        const ComPtr<IUnknown> answer = query<IUnknown>(hook.get(), *iid, &result);
        EXPECT_EQ(result, S_OK);
        ASSERT_TRUE(answer);
        EXPECT_EQ(identityOf(answer.get()), dispatchInterface);
    }
    // IUnknown is the dispatch interface, which also serves IDispatch and the events.
    EXPECT_EQ(identityOf(hook.get()), dispatchInterface);
    EXPECT_EQ(query<IDispatch>(hook.get(), IID_IDispatch).get(), dispatchInterface);
    EXPECT_EQ(query<IUnknown>(hook.get(), DIID_DWebBrowserEvents2).get(), dispatchInterface);
    EXPECT_NE(query<IUnknown>(hook.get(), IID_IObjectWithSite).get(), dispatchInterface);
}

TEST_F(HookObject, MarshalsThroughTheFreeThreadedMarshaler) {
    const ComPtr<IKemraWebHook> hook = createHook();
    ASSERT_TRUE(hook);
    const ComPtr<IMarshal> marshal = query<IMarshal>(hook.get(), IID_IMarshal);
    ASSERT_TRUE(marshal);
    CLSID unmarshaler = CLSID_NULL;
    EXPECT_EQ(marshal->GetUnmarshalClass(IID_IKemraWebHook, hook.get(), MSHCTX_INPROC, nullptr, MSHLFLAGS_NORMAL,
                                         &unmarshaler),
              S_OK);
    // mingw-w64's uuid library has another value for CLSID_InProcFreeMarshaler.
    const CLSID inProcFreeMarshaler = {0x0000033A, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
    EXPECT_TRUE(IsEqualCLSID(unmarshaler, inProcFreeMarshaler));
}

TEST_F(HookObject, RefusesOtherInterfacesAndNullResults) {
    const ComPtr<IKemraWebHook> hook = createHook();
    ASSERT_TRUE(hook);
    for (const IID* iid : {&IID_IClassFactory, &IID_IPersist, &IID_IConnectionPointContainer, &IID_NULL}) {
        void* answer = reinterpret_cast<void*>(1);
        EXPECT_EQ(hook->QueryInterface(*iid, &answer), E_NOINTERFACE);
        EXPECT_EQ(answer, nullptr);
    }
    EXPECT_EQ(hook->QueryInterface(IID_IDispatch, nullptr), E_POINTER);
    const ComPtr<IObjectWithSite> site = query<IObjectWithSite>(hook.get(), IID_IObjectWithSite);
    ASSERT_TRUE(site);
    EXPECT_EQ(site->QueryInterface(IID_IDispatch, nullptr), E_POINTER);
}

TEST_F(HookObject, ClassObjectChecksItsArguments) {
    const ComPtr<IClassFactory> factory = library.classFactory();
    ASSERT_TRUE(factory);
    EXPECT_EQ(factory->CreateInstance(nullptr, IID_IKemraWebHook, nullptr), E_POINTER);
    void* answer = reinterpret_cast<void*>(1);
    EXPECT_EQ(factory->CreateInstance(nullptr, IID_IClassFactory, &answer), E_NOINTERFACE);
    EXPECT_EQ(answer, nullptr);
    EXPECT_EQ(library.canUnloadNow(), S_FALSE);  // the factory is held
}

// An outer object that aggregates the hook and counts its own references.
class Outer : public IUnknown {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        if (out == nullptr) return E_POINTER;
        if (IsEqualIID(iid, IID_IUnknown)) {
            *out = this;
            AddRef();
            return S_OK;
        }
        ++delegated;
        return inner ? inner->QueryInterface(iid, out) : E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(++references); }
    ULONG STDMETHODCALLTYPE Release() override { return static_cast<ULONG>(--references); }

    LONG references = 1;
    int delegated = 0;
    ComPtr<IUnknown> inner;
};

TEST_F(HookObject, AggregatesIntoAnOuterObject) {
    ComPtr<IClassFactory> factory = library.classFactory();
    ASSERT_TRUE(factory);
    Outer outer;

    void* refused = reinterpret_cast<void*>(1);
    EXPECT_EQ(factory->CreateInstance(&outer, IID_IKemraWebHook, &refused), CLASS_E_NOAGGREGATION);
    EXPECT_EQ(refused, nullptr);

    ASSERT_EQ(factory->CreateInstance(&outer, IID_IUnknown, outer.inner.receiveVoid()), S_OK);
    ASSERT_TRUE(outer.inner);
    EXPECT_EQ(outer.references, 1);                               // the inner object keeps no reference on its outer
    EXPECT_EQ(identityOf(outer.inner.get()), outer.inner.get());  // the inner unknown is its own

    {
        // Its interfaces belong to the outer object: identity, counting, QueryInterface.
        const ComPtr<IKemraWebHook> hook = query<IKemraWebHook>(outer.inner.get(), IID_IKemraWebHook);
        ASSERT_TRUE(hook);
        EXPECT_EQ(outer.references, 2);
        EXPECT_EQ(identityOf(hook.get()), static_cast<IUnknown*>(&outer));
        const int delegatedBefore = outer.delegated;
        EXPECT_TRUE(query<IObjectWithSite>(hook.get(), IID_IObjectWithSite));
        EXPECT_EQ(outer.delegated, delegatedBefore + 1);
        const ComPtr<IMarshal> marshal = query<IMarshal>(outer.inner.get(), IID_IMarshal);
        ASSERT_TRUE(marshal);
        EXPECT_EQ(identityOf(marshal.get()), static_cast<IUnknown*>(&outer));

        // The object works as before.
        VARIANT link;
        VariantInit(&link);
        EXPECT_EQ(hook->AddLink(link), S_OK);
    }
    EXPECT_EQ(outer.references, 1);
    factory.reset();
    EXPECT_EQ(library.canUnloadNow(), S_FALSE);  // the aggregated object's lock
    outer.inner.reset();
    EXPECT_EQ(library.canUnloadNow(), S_OK);
}

TEST_F(HookObject, AggregatedCreationIsRefusedWhileOff) {
    setHookEnabled(false);
    const ComPtr<IClassFactory> factory = library.classFactory();
    ASSERT_TRUE(factory);
    Outer outer;
    EXPECT_EQ(factory->CreateInstance(&outer, IID_IUnknown, outer.inner.receiveVoid()), E_FAIL);
    EXPECT_FALSE(outer.inner);
    EXPECT_EQ(outer.references, 1);
}

// --- type information --------------------------------------------------------

TEST_F(HookObject, DescribesItselfThroughOneTypeInformation) {
    const ComPtr<IKemraWebHook> hook = createHook();
    ASSERT_TRUE(hook);
    UINT count = 0;
    EXPECT_EQ(hook->GetTypeInfoCount(&count), S_OK);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(hook->GetTypeInfoCount(nullptr), E_POINTER);

    ComPtr<ITypeInfo> info;
    ASSERT_EQ(hook->GetTypeInfo(0, LOCALE_USER_DEFAULT, info.receive()), S_OK);
    TYPEATTR* attributes = nullptr;
    ASSERT_EQ(info->GetTypeAttr(&attributes), S_OK);
    EXPECT_TRUE(IsEqualIID(attributes->guid, IID_IKemraWebHook));
    info->ReleaseTypeAttr(attributes);

    ComPtr<ITypeInfo> none;
    EXPECT_EQ(hook->GetTypeInfo(1, LOCALE_USER_DEFAULT, none.receive()), DISP_E_BADINDEX);
    EXPECT_FALSE(none);

    wchar_t name[] = L"AddLink";
    LPOLESTR names[] = {name};
    DISPID id = 0;
    EXPECT_EQ(hook->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id), S_OK);
    EXPECT_EQ(id, 1);
    wchar_t other[] = L"RemoveLink";
    names[0] = other;
    EXPECT_EQ(hook->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id), DISP_E_UNKNOWNNAME);
}

// --- the pending link, through Invoke ----------------------------------------

// One browser event, or a change of the switch between events.
struct Step {
    enum Kind { Navigate, Complete, Download, SwitchOff, SwitchOn } kind;
    const wchar_t* url = L"";  // Navigate, Complete
    bool cancelled = false;    // Download: whether Cancel comes back VARIANT_TRUE
};

Step navigate(const wchar_t* url) { return {Step::Navigate, url}; }
Step complete() { return {Step::Complete, L"http://h/page.html"}; }
Step download(bool cancelled) { return {Step::Download, L"", cancelled}; }
Step switchOff() { return {Step::SwitchOff}; }
Step switchOn() { return {Step::SwitchOn}; }

struct Sequence {
    const char* name;
    std::vector<Step> steps;
    std::vector<std::wstring> handedOff;  // the links, in order
};

// Links with a captured extension at the bound of the text the shell receives
// (the prefix and the escaped link; under Wine the bound its shell survives):
// the longest that fits, one unit more, and one whose quotes escape beyond it.
const size_t kLinkRoom = handOffLimit() - std::wstring(vontara::kLinkUrlPrefix).size();
const std::wstring kLongestLink = L"http://h/" + std::wstring(kLinkRoom - 13, L'a') + L".zip";
const std::wstring kOverlongLink = L"http://h/" + std::wstring(kLinkRoom - 12, L'a') + L".zip";
const std::wstring kEscapedOverlongLink = L"http://h/" + std::wstring(kLinkRoom / 3, L'"') + L".zip";

TEST_F(HookObject, TakesOverTheDownloadThatFollowsACapturedNavigation) {
    const std::vector<Sequence> sequences = {
        {"capture then download, once",
         {navigate(L"http://h/file.zip"), download(true), download(false)},
         {L"http://h/file.zip"}},
        {"NavigateComplete2 in between", {navigate(L"http://h/file.zip"), complete(), download(false)}, {}},
        {"another BeforeNavigate2 in between",
         {navigate(L"http://h/file.zip"), navigate(L"http://h/frame.html"), download(false)},
         {}},
        {"a later capture replaces the earlier",
         {navigate(L"http://h/a.zip"), navigate(L"http://h/b.rar"), download(true)},
         {L"http://h/b.rar"}},
        {"case and query kept",
         {navigate(L"http://H/Files/SETUP.Exe?Session=AbC&x=%20#Top"), download(true)},
         {L"http://H/Files/SETUP.Exe?Session=AbC&x=%20#Top"}},
        {"download without capture", {download(false), navigate(L"http://h/page.html"), download(false)}, {}},
        {"switched off while pending, the link waits",
         {navigate(L"http://h/a.zip"), switchOff(), download(false), switchOn(), download(true)},
         {L"http://h/a.zip"}},
        {"switched on again, the next navigation replaces it",
         {navigate(L"http://h/a.zip"), switchOff(), download(false), switchOn(), navigate(L"http://h/b.exe"),
          download(true)},
         {L"http://h/b.exe"}},
        {"a link beyond the bound is not captured and drops the earlier",
         {navigate(L"http://h/a.zip"), navigate(kOverlongLink.c_str()), download(false)},
         {}},
        {"a link beyond the bound once escaped is not captured either",
         {navigate(L"http://h/a.zip"), navigate(kEscapedOverlongLink.c_str()), download(false)},
         {}},
        {"the longest link within the bound is captured",
         {navigate(kLongestLink.c_str()), download(true)},
         {kLongestLink}},
        {"events while off change nothing",
         {switchOff(), navigate(L"http://h/a.zip"), switchOn(), download(false), navigate(L"http://h/c.zip"),
          switchOff(), complete(), switchOn(), download(true)},
         {L"http://h/c.zip"}},
    };

    std::vector<std::wstring> expected;
    for (const Sequence& sequence : sequences) {
        SCOPED_TRACE(sequence.name);
        setHookEnabled(true);
        const ComPtr<IKemraWebHook> hook = createHook();
        ASSERT_TRUE(hook);
        int stepNumber = 0;
        for (const Step& step : sequence.steps) {
            SCOPED_TRACE(testing::Message() << "step " << ++stepNumber);
            switch (step.kind) {
            case Step::Navigate: {
                VARIANT_BOOL cancel = VARIANT_FALSE;
                // Not a member of IKemraWebHook: the standard dispatch's answer.
                EXPECT_EQ(fireBeforeNavigate2(hook.get(), step.url, &cancel), DISP_E_MEMBERNOTFOUND);
                EXPECT_EQ(cancel, VARIANT_FALSE);
                break;
            }
            case Step::Complete: EXPECT_EQ(fireNavigateComplete2(hook.get(), step.url), DISP_E_MEMBERNOTFOUND); break;
            case Step::Download: {
                VARIANT_BOOL cancel = VARIANT_FALSE;
                EXPECT_EQ(fireFileDownload(hook.get(), &cancel), DISP_E_MEMBERNOTFOUND);
                EXPECT_EQ(cancel, step.cancelled ? VARIANT_TRUE : VARIANT_FALSE);
                break;
            }
            case Step::SwitchOff: setHookEnabled(false); break;
            case Step::SwitchOn: setHookEnabled(true); break;
            }
        }
        for (const std::wstring& link : sequence.handedOff) expected.push_back(handedOff(link));
    }
    EXPECT_EQ(sorted(recorder.settle(expected.size())), sorted(expected));
}

TEST_F(HookObject, IgnoresEventsWhoseArgumentsDoNotHaveThePublishedLayout) {
    const ComPtr<IKemraWebHook> hook = createHook();
    ASSERT_TRUE(hook);
    ASSERT_EQ(fireBeforeNavigate2(hook.get(), L"http://h/kept.zip"), DISP_E_MEMBERNOTFOUND);

    // Each of these would drop the pending link if it were taken for its event.
    VARIANT url;
    VariantInit(&url);
    V_VT(&url) = VT_BSTR;
    V_BSTR(&url) = SysAllocString(L"http://h/page.html");
    VARIANT byValue[7] = {};
    for (VARIANT& v : byValue) VariantInit(&v);
    byValue[5] = url;  // the URL as a plain string instead of a reference to a VARIANT
    invokeEvent(hook.get(), DISPID_BEFORENAVIGATE2, byValue, 7);
    invokeEvent(hook.get(), DISPID_BEFORENAVIGATE2, byValue + 1, 6);  // one argument short
    VARIANT single;
    VariantInit(&single);
    invokeEvent(hook.get(), DISPID_NAVIGATECOMPLETE2, &single, 1);
    // No arguments at all: the type information refuses the call, nothing else happens.
    EXPECT_TRUE(FAILED(
        hook->Invoke(DISPID_NAVIGATECOMPLETE2, IID_NULL, 0, DISPATCH_METHOD, nullptr, nullptr, nullptr, nullptr)));
    EXPECT_TRUE(
        FAILED(hook->Invoke(DISPID_BEFORENAVIGATE2, IID_NULL, 0, DISPATCH_METHOD, nullptr, nullptr, nullptr, nullptr)));

    // A Cancel that is no reference cannot be set: the download is not taken.
    VARIANT cancelByValue[2];
    VariantInit(&cancelByValue[0]);
    V_VT(&cancelByValue[0]) = VT_BOOL;
    V_BOOL(&cancelByValue[0]) = VARIANT_FALSE;
    VariantInit(&cancelByValue[1]);
    invokeEvent(hook.get(), DISPID_FILEDOWNLOAD, cancelByValue, 2);
    EXPECT_EQ(V_BOOL(&cancelByValue[0]), VARIANT_FALSE);

    VARIANT_BOOL cancel = VARIANT_FALSE;
    EXPECT_EQ(fireFileDownload(hook.get(), &cancel), DISP_E_MEMBERNOTFOUND);
    EXPECT_EQ(cancel, VARIANT_TRUE);
    EXPECT_EQ(recorder.settle(1), std::vector<std::wstring>{handedOff(L"http://h/kept.zip")});
    VariantClear(&url);
}

TEST_F(HookObject, OtherMembersPassThroughUnchanged) {
    const ComPtr<IKemraWebHook> hook = createHook();
    ASSERT_TRUE(hook);
    ASSERT_EQ(fireBeforeNavigate2(hook.get(), L"http://h/a.zip"), DISP_E_MEMBERNOTFOUND);
    VARIANT text;
    VariantInit(&text);
    EXPECT_EQ(invokeEvent(hook.get(), DISPID_STATUSTEXTCHANGE, &text, 1), DISP_E_MEMBERNOTFOUND);
    EXPECT_EQ(invokeEvent(hook.get(), DISPID_DOCUMENTCOMPLETE, nullptr, 0), DISP_E_MEMBERNOTFOUND);
    VARIANT_BOOL cancel = VARIANT_FALSE;
    EXPECT_EQ(fireFileDownload(hook.get(), &cancel), DISP_E_MEMBERNOTFOUND);
    EXPECT_EQ(cancel, VARIANT_TRUE);  // still pending after the other events
    EXPECT_EQ(recorder.settle(1), std::vector<std::wstring>{handedOff(L"http://h/a.zip")});
}

// --- AddLink -------------------------------------------------------------------

VARIANT stringVariant(const wchar_t* text) {
    VARIANT v;
    VariantInit(&v);
    V_VT(&v) = VT_BSTR;
    V_BSTR(&v) = text != nullptr ? SysAllocString(text) : nullptr;
    return v;
}

TEST_F(HookObject, AddLinkHandsOffStringsOnly) {
    const ComPtr<IKemraWebHook> hook = createHook();
    ASSERT_TRUE(hook);
    setHookEnabled(false);  // AddLink does not ask the switch

    ScopedVariant link, empty, nullString, number, nothing, byReference;
    *link.get() = stringVariant(L"http://h/Some File.zip?a=b");
    *empty.get() = stringVariant(L"");
    *nullString.get() = stringVariant(nullptr);
    V_VT(number.get()) = VT_I4;
    V_I4(number.get()) = 42;
    BSTR referenced = SysAllocString(L"http://h/by-reference.zip");
    V_VT(byReference.get()) = VT_BYREF | VT_BSTR;
    V_BSTRREF(byReference.get()) = &referenced;

    EXPECT_EQ(hook->AddLink(*link.get()), S_OK);
    EXPECT_EQ(hook->AddLink(*empty.get()), S_OK);
    EXPECT_EQ(hook->AddLink(*nullString.get()), S_OK);
    EXPECT_EQ(hook->AddLink(*number.get()), S_OK);
    EXPECT_EQ(hook->AddLink(*nothing.get()), S_OK);
    EXPECT_EQ(hook->AddLink(*byReference.get()), S_OK);
    ScopedVariant overlong, escapedOverlong, longest;
    *overlong.get() = stringVariant(kOverlongLink.c_str());
    *escapedOverlong.get() = stringVariant(kEscapedOverlongLink.c_str());
    *longest.get() = stringVariant(kLongestLink.c_str());
    EXPECT_EQ(hook->AddLink(*overlong.get()), S_OK);         // ignored
    EXPECT_EQ(hook->AddLink(*escapedOverlong.get()), S_OK);  // ignored
    EXPECT_EQ(hook->AddLink(*longest.get()), S_OK);

    EXPECT_EQ(sorted(recorder.settle(4)), sorted({handedOff(L"http://h/Some%20File.zip?a=b"), handedOff(L""),
                                                  handedOff(L""), handedOff(kLongestLink)}));
    SysFreeString(referenced);
}

TEST_F(HookObject, KeepsTheDownloadAndFailsAddLinkWhenTheShellRefusesTheLink) {
    // The client removed, its settings left behind: no handler of the scheme.
    // The browser keeps its download, and AddLink tells the page.
    testing_support::deleteTree(HKEY_CLASSES_ROOT, L"lumbrel");
    const ComPtr<IKemraWebHook> hook = createHook();
    ASSERT_TRUE(hook);
    VARIANT_BOOL cancel = VARIANT_FALSE;
    EXPECT_EQ(fireBeforeNavigate2(hook.get(), L"http://h/file.zip"), DISP_E_MEMBERNOTFOUND);
    EXPECT_EQ(fireFileDownload(hook.get(), &cancel), DISP_E_MEMBERNOTFOUND);
    EXPECT_EQ(cancel, VARIANT_FALSE);

    ScopedVariant link, overlong, number;
    *link.get() = stringVariant(L"http://h/page.html");
    *overlong.get() = stringVariant(kOverlongLink.c_str());
    V_VT(number.get()) = VT_I4;
    V_I4(number.get()) = 7;
    EXPECT_EQ(hook->AddLink(*link.get()), HRESULT_FROM_WIN32(ERROR_NO_ASSOCIATION));
    EXPECT_EQ(hook->AddLink(*overlong.get()), S_OK);  // beyond the bound: never asked, as before
    EXPECT_EQ(hook->AddLink(*number.get()), S_OK);    // not a string: nothing to hand

    // Through IDispatch, as the page's script calls it: the failure reaches
    // the script engine, which raises it as an exception.
    const ComPtr<IDispatch> dispatch = query<IDispatch>(hook.get(), IID_IDispatch);
    ASSERT_TRUE(dispatch);
    DISPPARAMS params = {link.get(), nullptr, 1, 0};
    EXCEPINFO exception = {};
    const HRESULT byName =
        dispatch->Invoke(1, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, nullptr, &exception, nullptr);
    EXPECT_TRUE(FAILED(byName));
    SysFreeString(exception.bstrSource);
    SysFreeString(exception.bstrDescription);
    SysFreeString(exception.bstrHelpFile);

    // With the handler back the refused link is not handed later: it was spent.
    UrlRecorder again(HKEY_CLASSES_ROOT, L"");
    EXPECT_EQ(fireFileDownload(hook.get(), &cancel), DISP_E_MEMBERNOTFOUND);
    EXPECT_EQ(cancel, VARIANT_FALSE);
    EXPECT_TRUE(again.settle(0).empty());
    EXPECT_TRUE(recorder.settle(0).empty());
}

// A SAFEARRAY of these bytes, as the browser gives the body of a POST.
SAFEARRAY* bytesArray(const std::string& bytes) {
    SAFEARRAYBOUND bound = {static_cast<ULONG>(bytes.size()), 0};
    SAFEARRAY* array = SafeArrayCreate(VT_UI1, 1, &bound);
    void* data = nullptr;
    if (array != nullptr && SUCCEEDED(SafeArrayAccessData(array, &data))) {
        if (!bytes.empty()) memcpy(data, bytes.data(), bytes.size());
        SafeArrayUnaccessData(array);
    }
    return array;
}

void refer(VARIANT* from, VARIANT* to) {
    V_VT(from) = VT_BYREF | VT_VARIANT;
    V_VARIANTREF(from) = to;
}

TEST_F(HookObject, LeavesADownloadThatAnswersAPostToTheBrowser) {
    // The client fetches a captured link anew with a GET, so a navigation that
    // posts data is not captured, whatever its extension.
    enum Shape { TwoReferences, OneReference, ByValue, NullReference, SelfReference };
    const struct {
        const char* name;
        Shape shape;
        VARTYPE type;       // of the value at the end
        const char* bytes;  // for VT_ARRAY | VT_UI1
        bool posts;
    } cases[] = {
        {"the browser's POST: a reference to a reference to the bytes", TwoReferences, VT_ARRAY | VT_UI1, "a=1&b=2",
         true},
        {"the bytes behind one reference", OneReference, VT_ARRAY | VT_UI1, "a=1", true},
        {"an array without bytes: an empty form is still posted", TwoReferences, VT_ARRAY | VT_UI1, "", true},
        {"a value of another type", TwoReferences, VT_BSTR, nullptr, true},
        {"references that never end", SelfReference, VT_EMPTY, nullptr, true},
        {"the browser's GET: a reference to a reference to nothing", TwoReferences, VT_EMPTY, nullptr, false},
        {"nothing behind one reference", OneReference, VT_EMPTY, nullptr, false},
        {"a null value", TwoReferences, VT_NULL, nullptr, false},
        {"an empty argument", ByValue, VT_EMPTY, nullptr, false},
        {"a reference to no VARIANT", NullReference, VT_EMPTY, nullptr, false},
    };
    std::vector<std::wstring> expected;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        VARIANT outer, inner, value;
        VariantInit(&outer);
        VariantInit(&inner);
        VariantInit(&value);
        V_VT(&value) = c.type;
        if (c.type == (VT_ARRAY | VT_UI1)) V_ARRAY(&value) = bytesArray(c.bytes);
        if (c.type == VT_BSTR) V_BSTR(&value) = SysAllocString(L"a=1");
        switch (c.shape) {
        case TwoReferences:
            refer(&outer, &inner);
            refer(&inner, &value);
            break;
        case OneReference: refer(&outer, &value); break;
        case ByValue: break;
        case NullReference: refer(&outer, nullptr); break;
        case SelfReference:
            refer(&outer, &inner);
            refer(&inner, &inner);
            break;
        }
        const ComPtr<IKemraWebHook> hook = createHook();
        ASSERT_TRUE(hook);
        // A captured link first: a POST after it drops it as any navigation does.
        ASSERT_EQ(fireBeforeNavigate2(hook.get(), L"http://h/earlier.zip"), DISP_E_MEMBERNOTFOUND);
        VARIANT_BOOL navigationCancel = VARIANT_FALSE;
        EXPECT_EQ(fireBeforeNavigate2(hook.get(), L"http://h/answer.zip", &navigationCancel, &outer),
                  DISP_E_MEMBERNOTFOUND);
        EXPECT_EQ(navigationCancel, VARIANT_FALSE);
        VARIANT_BOOL cancel = VARIANT_FALSE;
        EXPECT_EQ(fireFileDownload(hook.get(), &cancel), DISP_E_MEMBERNOTFOUND);
        EXPECT_EQ(cancel, c.posts ? VARIANT_FALSE : VARIANT_TRUE);
        if (!c.posts) expected.push_back(handedOff(L"http://h/answer.zip"));
        VariantClear(&value);
    }
    EXPECT_EQ(recorder.settle(expected.size()), expected);
}

TEST_F(HookObject, StartsOnlyTheSchemesHandlerWhateverTheLinkNames) {
    // Links whose hand-off text climbs, as a path, to a program or a file.
    // Under Wine (where this suite runs) its shell would start that program
    // or give the handler the file's path: the hand-off is refused, so the
    // download stays with the browser and AddLink fails. Windows' shell would
    // hand them over whole: only Windows can show that.
    testing_support::MarkerProgram onSystemDrive;
    testing_support::MarkerProgram besideTheTests(testing_support::testPath(L""));
    std::vector<std::wstring> hostile = testing_support::linksToward(onSystemDrive);
    for (const std::wstring& link : testing_support::linksToward(besideTheTests)) hostile.push_back(link);
    const ComPtr<IKemraWebHook> hook = createHook();
    ASSERT_TRUE(hook);

    const auto addLink = [&](const std::wstring& text) {
        ScopedVariant link;
        *link.get() = stringVariant(text.c_str());
        return hook->AddLink(*link.get());
    };
    // A captured download: a link whose path and whose last segment both end
    // in an extension of the list, however the list's rule reads the query.
    const auto capturedByAnyReading = [](const std::wstring& link) {
        return link.compare(0, 15, L"http://h/x.zip?") == 0 && link.size() > 4 &&
               link.compare(link.size() - 4, 4, L".exe") == 0;
    };
    const auto download = [&](const std::wstring& text) {
        VARIANT_BOOL cancel = VARIANT_FALSE;
        fireBeforeNavigate2(hook.get(), text);
        fireFileDownload(hook.get(), &cancel);
        return cancel;
    };
    for (const std::wstring& link : hostile) {
        SCOPED_TRACE(testing::Message() << std::string(link.begin(), link.end()));
        EXPECT_EQ(addLink(link), HRESULT_FROM_WIN32(ERROR_FILE_EXISTS));
        if (capturedByAnyReading(link)) {
            EXPECT_EQ(download(link), VARIANT_FALSE);
        }
    }
    std::vector<std::vector<std::wstring>> expected;
    for (const std::wstring& link : testing_support::linksTowardNothing()) {
        EXPECT_EQ(addLink(link), S_OK);
        expected.push_back({*handOffText(link.c_str())});
        ASSERT_TRUE(recorder.waitForCount(expected.size()));  // one at a time, in this order
        if (capturedByAnyReading(link)) {
            EXPECT_EQ(download(link), VARIANT_TRUE);
            expected.push_back({*handOffText(link.c_str())});
            ASSERT_TRUE(recorder.waitForCount(expected.size()));
        }
    }
    recorder.settle(expected.size());
    EXPECT_EQ(recorder.receivedArguments(), expected);
    EXPECT_FALSE(onSystemDrive.ran());
    EXPECT_FALSE(besideTheTests.ran());
}

TEST_F(HookObject, AddLinkByNameReachesTheSameMethod) {
    const ComPtr<IKemraWebHook> hook = createHook();
    ASSERT_TRUE(hook);
    const ComPtr<IDispatch> dispatch = query<IDispatch>(hook.get(), IID_IDispatch);
    ASSERT_TRUE(dispatch);
    wchar_t name[] = L"AddLink";
    LPOLESTR names[] = {name};
    DISPID id = 0;
    ASSERT_EQ(dispatch->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id), S_OK);
    ASSERT_EQ(id, 1);

    const auto call = [&](VARIANT argument) {
        DISPPARAMS params = {&argument, nullptr, 1, 0};
        ScopedVariant result;
        return dispatch->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, result.get(), nullptr,
                                nullptr);
    };
    ScopedVariant link, number, nothing;
    *link.get() = stringVariant(L"ftp://h/by-name.rar");
    V_VT(number.get()) = VT_R8;
    V_R8(number.get()) = 1.5;
    EXPECT_EQ(call(*link.get()), S_OK);
    EXPECT_EQ(call(*number.get()), S_OK);
    EXPECT_EQ(call(*nothing.get()), S_OK);
    EXPECT_EQ(recorder.settle(1), std::vector<std::wstring>{handedOff(L"ftp://h/by-name.rar")});
}

// How links reach the handler, whose command is "recorder" "output" "%1".
struct HandOffCase {
    const wchar_t* link;
    const wchar_t* argument;  // the one argument the handler must receive
};

const HandOffCase kHandOffCases[] = {
    {L"http://h/a.zip\" --evil \"C:\\x", L"lumbrel://url:http://h/a.zip%22%20--evil%20%22C:\\x"},
    {L"http://h/dir\\", L"lumbrel://url:http://h/dir%5C"},  // would escape the closing quote
    {L"http://h/%NAME%.zip", L"lumbrel://url:http://h/%25NAME%25.zip"},
    {L"http://h/a b.zip", L"lumbrel://url:http://h/a%20b.zip"},
    {L"http://h/a\tb.zip", L"lumbrel://url:http://h/a%09b.zip"},
    {L"http://h/%41.zip", L"lumbrel://url:http://h/%41.zip"},            // a valid escape stays
    {L"http://h/%41BC%20.zip", L"lumbrel://url:http://h/%41BC%20.zip"},  // and holds "%41BC%", unexpanded
    // Best-fit conversion would give an ANSI handler quotes and blanks here.
    {L"http://h/a\uFF02\u3000--evil\u3000\uFF02.zip",
     L"lumbrel://url:http://h/a%EF%BC%82%E3%80%80--evil%E3%80%80%EF%BC%82.zip"},
    {L"http://h/\u2033 \u02BA.zip", L"lumbrel://url:http://h/%E2%80%B3%20%CA%BA.zip"},
};

TEST_F(HookObject, HandsEachLinkOverAsExactlyOneArgument) {
    // The shell must not expand the link into the user's environment.
    ASSERT_TRUE(SetEnvironmentVariableW(L"NAME", L"expanded"));
    ASSERT_TRUE(SetEnvironmentVariableW(L"41BC", L"expanded"));
    const ComPtr<IKemraWebHook> hook = createHook();
    ASSERT_TRUE(hook);
    std::vector<std::vector<std::wstring>> expected;
    for (const HandOffCase& c : kHandOffCases) {
        ScopedVariant link;
        *link.get() = stringVariant(c.link);
        EXPECT_EQ(hook->AddLink(*link.get()), S_OK);
        // One at a time, so that the order of the records is the order of the table.
        expected.push_back({c.argument});
        ASSERT_TRUE(recorder.waitForCount(expected.size())) << "link #" << (&c - kHandOffCases);
    }
    // A captured download goes the same way.
    const wchar_t* const captured = L"http://h/%NAME% \"x\".zip";
    ASSERT_EQ(fireBeforeNavigate2(hook.get(), captured), DISP_E_MEMBERNOTFOUND);
    VARIANT_BOOL cancel = VARIANT_FALSE;
    fireFileDownload(hook.get(), &cancel);
    EXPECT_EQ(cancel, VARIANT_TRUE);
    expected.push_back({L"lumbrel://url:http://h/%25NAME%25%20%22x%22.zip"});

    recorder.settle(expected.size());
    EXPECT_EQ(recorder.receivedArguments(), expected);
    // The text is ASCII: a handler that reads its ANSI command line splits it alike.
    EXPECT_EQ(recorder.receivedAnsiArguments(), expected);
    SetEnvironmentVariableW(L"NAME", nullptr);
    SetEnvironmentVariableW(L"41BC", nullptr);
}

// --- the site ------------------------------------------------------------------

TEST_F(HookObject, JoinsAndLeavesTheEventsOfItsSite) {
    FakeSite site;
    {
        const ComPtr<IKemraWebHook> hook = createHook();
        ASSERT_TRUE(hook);
        const ComPtr<IObjectWithSite> withSite = query<IObjectWithSite>(hook.get(), IID_IObjectWithSite);
        ASSERT_TRUE(withSite);

        EXPECT_EQ(withSite->SetSite(site.unknown()), S_OK);
        EXPECT_EQ(site.advised(), std::vector<DWORD>{41});
        ASSERT_NE(site.sink(), nullptr);
        EXPECT_EQ(identityOf(site.sink()), identityOf(hook.get()));
        ComPtr<IUnknown> back;
        EXPECT_EQ(withSite->GetSite(IID_IUnknown, back.receiveVoid()), S_OK);
        EXPECT_EQ(back.get(), site.unknown());
        back.reset();

        // Events now come from the site.
        ASSERT_EQ(fireBeforeNavigate2(site.sink(), L"http://h/from-site.zip"), DISP_E_MEMBERNOTFOUND);
        VARIANT_BOOL cancel = VARIANT_FALSE;
        fireFileDownload(site.sink(), &cancel);
        EXPECT_EQ(cancel, VARIANT_TRUE);

        // The same site again: leave, then join anew.
        EXPECT_EQ(withSite->SetSite(site.unknown()), S_OK);
        EXPECT_EQ(site.unadvised(), std::vector<DWORD>{41});
        EXPECT_EQ(site.advised(), (std::vector<DWORD>{41, 42}));

        EXPECT_EQ(withSite->SetSite(nullptr), S_OK);
        EXPECT_EQ(site.unadvised(), (std::vector<DWORD>{41, 42}));
        EXPECT_EQ(site.sink(), nullptr);
        EXPECT_EQ(site.references(), 0);  // released
        void* none = reinterpret_cast<void*>(1);
        EXPECT_EQ(withSite->GetSite(IID_IUnknown, &none), E_FAIL);
        EXPECT_EQ(none, nullptr);
        EXPECT_EQ(withSite->GetSite(IID_IUnknown, nullptr), E_POINTER);

        EXPECT_EQ(withSite->SetSite(site.unknown()), S_OK);
        EXPECT_EQ(site.advised().size(), 3u);
    }
    // Still subscribed: the connection point's reference keeps the object.
    EXPECT_EQ(library.canUnloadNow(), S_FALSE);
    ComPtr<IObjectWithSite> last = query<IObjectWithSite>(site.sink(), IID_IObjectWithSite);
    ASSERT_TRUE(last);
    last->SetSite(nullptr);
    last.reset();
    EXPECT_EQ(site.references(), 0);
    EXPECT_EQ(library.canUnloadNow(), S_OK);  // the cached class object holds no lock
}

TEST_F(HookObject, ReleasingTheObjectLeavesAndReleasesItsSite) {
    FakeSite site;
    {
        const ComPtr<IKemraWebHook> hook = createHook();
        ASSERT_TRUE(hook);
        const ComPtr<IObjectWithSite> withSite = query<IObjectWithSite>(hook.get(), IID_IObjectWithSite);
        FakeSite plain(FakeSite::Options{false});
        EXPECT_EQ(withSite->SetSite(plain.unknown()), S_OK);  // no container: stored, no events
        ComPtr<IUnknown> back;
        EXPECT_EQ(withSite->GetSite(IID_IUnknown, back.receiveVoid()), S_OK);
        EXPECT_EQ(back.get(), plain.unknown());
        back.reset();
        EXPECT_EQ(withSite->SetSite(nullptr), S_OK);
        EXPECT_EQ(plain.references(), 0);
        EXPECT_TRUE(plain.advised().empty());
    }
    EXPECT_EQ(site.references(), 0);
}

TEST_F(HookObject, ACookieGivenBackIsForgotten) {
    const ComPtr<IKemraWebHook> hook = createHook();
    ASSERT_TRUE(hook);
    const ComPtr<IObjectWithSite> withSite = query<IObjectWithSite>(hook.get(), IID_IObjectWithSite);
    FakeSite first(FakeSite::Options{true, false, 7});
    FakeSite refusing(FakeSite::Options{true, true, 0});

    ASSERT_EQ(withSite->SetSite(first.unknown()), S_OK);
    ASSERT_EQ(withSite->SetSite(nullptr), S_OK);
    EXPECT_EQ(first.unadvised(), std::vector<DWORD>{7});
    // Advise fails here and writes no cookie: the one given back must not reappear.
    ASSERT_EQ(withSite->SetSite(refusing.unknown()), S_OK);
    ASSERT_EQ(withSite->SetSite(nullptr), S_OK);
    EXPECT_EQ(refusing.unadvised(), std::vector<DWORD>{0});
    EXPECT_EQ(refusing.references(), 0);
}

}  // namespace
