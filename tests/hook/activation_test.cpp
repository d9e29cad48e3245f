// The hook created the way the browser and scripts create it: CoCreateInstance
// of its class, registered machine-wide by hand (COM does not see per-user
// classes under Wine), with the client's real settings and the real lumbrel
// handler of the prefix. Everything written is removed again.
#include <gtest/gtest.h>

#include <ocidl.h>

#include "hook/com/ComOwners.h"
#include "hook/HookIdentifiers.h"
#include "tests/hook/LoadedHookDll.h"
#include "tests/support/ProcessRunner.h"
#include "tests/support/RegistrySandbox.h"
#include "tests/support/UrlRecorder.h"
#include "common/VontaraClient.h"

namespace {

using namespace hook_testing;
using namespace testing_support;

const std::wstring kClassKey = std::wstring(L"Software\\Classes\\CLSID\\") + kHookClassIdText;

class MachineWideClass : public ::testing::Test {
protected:
    MachineWideClass() {
        writeString(HKEY_LOCAL_MACHINE, kClassKey, L"", kHookClassDescription);
        writeString(HKEY_LOCAL_MACHINE, kClassKey + L"\\InprocServer32", L"", binPath(kHookDllName));
        writeString(HKEY_LOCAL_MACHINE, kClassKey + L"\\InprocServer32", L"ThreadingModel", L"Both");
        setCaptureList(L"|zip|");
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    }
    ~MachineWideClass() override {
        CoUninitialize();
        deleteTree(HKEY_LOCAL_MACHINE, kClassKey);
        deleteTree(HKEY_CURRENT_USER, vontara::kDownloadsKey);
    }

    static HRESULT create(IKemraWebHook** out) {
        return CoCreateInstance(CLSID_KemraWebHook, nullptr, CLSCTX_INPROC_SERVER, IID_IKemraWebHook,
                                reinterpret_cast<void**>(out));
    }

    UrlRecorder recorder;  // HKLM\Software\Classes\lumbrel
};

TEST_F(MachineWideClass, CoCreateInstanceMakesAHookThatHandsLinksToTheClient) {
    setHookEnabled(true);
    ComPtr<IKemraWebHook> hook;
    ASSERT_EQ(create(hook.receive()), S_OK);
    ComPtr<IObjectWithSite> site;
    EXPECT_EQ(hook->QueryInterface(IID_IObjectWithSite, site.receiveVoid()), S_OK);

    ScopedVariant link;
    V_VT(link.get()) = VT_BSTR;
    V_BSTR(link.get()) = SysAllocString(L"http://h/activated.zip");
    EXPECT_EQ(hook->AddLink(*link.get()), S_OK);
    EXPECT_EQ(recorder.settle(1), std::vector<std::wstring>{L"lumbrel://url:http://h/activated.zip"});
}

TEST_F(MachineWideClass, CoCreateInstanceFailsWhileTheHookIsOff) {
    setHookEnabled(false);
    IKemraWebHook* hook = reinterpret_cast<IKemraWebHook*>(1);
    EXPECT_EQ(create(&hook), E_FAIL);
    EXPECT_EQ(hook, nullptr);
}

}  // namespace
