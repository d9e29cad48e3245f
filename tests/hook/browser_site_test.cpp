// The hook with Wine's real WebBrowser control as its site: the control's own
// BeforeNavigate2 reaches the hook through the connection point. The control
// never announces downloads here, so FileDownload is fed to the sink as the
// browser would deliver it.
#include <gtest/gtest.h>

#include <exdisp.h>
#include <oleidl.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/hook/BrowserEventCalls.h"
#include "tests/hook/LoadedHookDll.h"
#include "tests/support/RegistrySandbox.h"
#include "tests/support/UrlRecorder.h"
#include "tests/support/WindowDriver.h"

namespace {

using namespace hook_testing;
using testing_support::RegistrySandbox;
using testing_support::UrlRecorder;

// The least a container offers: with a client site the control makes its
// window and navigates; without one it drops the navigation.
class ClientSite : public IOleClientSite {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        if (out == nullptr) return E_POINTER;
        *out = nullptr;
        if (!IsEqualIID(iid, IID_IUnknown) && !IsEqualIID(iid, IID_IOleClientSite)) return E_NOINTERFACE;
        *out = static_cast<IOleClientSite*>(this);
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }  // lives on the test's stack
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE SaveObject() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetMoniker(DWORD, DWORD, IMoniker**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetContainer(IOleContainer** out) override {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    HRESULT STDMETHODCALLTYPE ShowObject() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnShowWindow(BOOL) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE RequestNewObjectLayout() override { return E_NOTIMPL; }
};

void pumpMessages(DWORD milliseconds) {
    const DWORD start = GetTickCount();
    while (GetTickCount() - start < milliseconds) {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        Sleep(10);
    }
}

TEST(BrowserSite, RealNavigationsReachTheHook) {
    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
    {
        ComPtr<IWebBrowser2> browser;
        ASSERT_EQ(CoCreateInstance(CLSID_WebBrowser, nullptr, CLSCTX_INPROC_SERVER, IID_IWebBrowser2,
                                   browser.receiveVoid()),
                  S_OK);
        ClientSite client;
        ComPtr<IOleObject> control;
        ASSERT_EQ(browser->QueryInterface(IID_IOleObject, control.receiveVoid()), S_OK);
        ASSERT_EQ(control->SetClientSite(&client), S_OK);

        RegistrySandbox sandbox;
        UrlRecorder recorder(HKEY_CLASSES_ROOT, L"");
        setHookEnabled(true);
        setCaptureList(L"|zip|");
        LoadedHookDll library;
        ComPtr<IKemraWebHook> hook = library.createHook();
        ASSERT_TRUE(hook);
        ComPtr<IObjectWithSite> withSite;
        ASSERT_EQ(hook->QueryInterface(IID_IObjectWithSite, withSite.receiveVoid()), S_OK);
        ASSERT_EQ(withSite->SetSite(browser.get()), S_OK);

        const auto navigate = [&](const wchar_t* address) {
            ScopedVariant empty;
            ScopedBstr url(SysAllocString(address));
            EXPECT_EQ(browser->Navigate(url.get(), empty.get(), empty.get(), empty.get(), empty.get()), S_OK);
            pumpMessages(300);  // the failed navigation's further events arrive meanwhile
        };

        navigate(L"http://downloads.invalid/Setup.ZIP?x=1");
        VARIANT_BOOL cancel = VARIANT_FALSE;
        fireFileDownload(hook.get(), &cancel);
        EXPECT_EQ(cancel, VARIANT_TRUE);

        navigate(L"http://downloads.invalid/archive.zip");
        navigate(L"http://downloads.invalid/page.html");  // replaces the pending link
        cancel = VARIANT_FALSE;
        fireFileDownload(hook.get(), &cancel);
        EXPECT_EQ(cancel, VARIANT_FALSE);

        EXPECT_EQ(recorder.settle(1),
                  std::vector<std::wstring>{L"lumbrel://url:http://downloads.invalid/Setup.ZIP?x=1"});

        // A navigation beyond the URL limit is left to the browser and drops the pending link.
        navigate(L"http://downloads.invalid/again.zip");
        navigate((L"http://downloads.invalid/" + std::wstring(2084 - 29, L'a') + L".zip").c_str());
        cancel = VARIANT_FALSE;
        fireFileDownload(hook.get(), &cancel);
        EXPECT_EQ(cancel, VARIANT_FALSE);

        // Whether or not the control escapes a blank and a quote itself, the
        // handler receives the link as one argument.
        navigate(L"http://downloads.invalid/a b\"c.zip");
        cancel = VARIANT_FALSE;
        fireFileDownload(hook.get(), &cancel);
        EXPECT_EQ(cancel, VARIANT_TRUE);
        recorder.settle(2);
        EXPECT_EQ(recorder.receivedArguments(),
                  (std::vector<std::vector<std::wstring>>{{L"lumbrel://url:http://downloads.invalid/Setup.ZIP?x=1"},
                                                          {L"lumbrel://url:http://downloads.invalid/a%20b%22c.zip"}}));

        // A form posted to a captured address: the control passes the posted
        // bytes in PostData, and that download stays with the browser.
        {
            SAFEARRAYBOUND bound = {3, 0};
            ScopedVariant posted, empty;
            V_VT(posted.get()) = VT_ARRAY | VT_UI1;
            V_ARRAY(posted.get()) = SafeArrayCreate(VT_UI1, 1, &bound);
            void* bytes = nullptr;
            ASSERT_EQ(SafeArrayAccessData(V_ARRAY(posted.get()), &bytes), S_OK);
            memcpy(bytes, "a=1", 3);
            SafeArrayUnaccessData(V_ARRAY(posted.get()));
            ScopedBstr url(SysAllocString(L"http://downloads.invalid/posted.zip"));
            EXPECT_EQ(browser->Navigate(url.get(), empty.get(), empty.get(), posted.get(), empty.get()), S_OK);
            pumpMessages(300);
            cancel = VARIANT_FALSE;
            fireFileDownload(hook.get(), &cancel);
            EXPECT_EQ(cancel, VARIANT_FALSE);
            EXPECT_EQ(recorder.settle(2).size(), 2u);
        }

        // Leaving the browser's events: later navigations no longer reach the hook.
        ASSERT_EQ(withSite->SetSite(nullptr), S_OK);
        navigate(L"http://downloads.invalid/late.zip");
        cancel = VARIANT_FALSE;
        fireFileDownload(hook.get(), &cancel);
        EXPECT_EQ(cancel, VARIANT_FALSE);

        browser->Quit();
        control->SetClientSite(nullptr);
    }
    CoUninitialize();
}

}  // namespace
