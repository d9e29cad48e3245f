#include "tests/hook/LoadedHookDll.h"

#include <gtest/gtest.h>

#include "hook/HookIdentifiers.h"
#include "tests/support/ProcessRunner.h"
#include "tests/support/RegistrySandbox.h"
#include "common/VontaraClient.h"

namespace hook_testing {

LoadedHookDll::LoadedHookDll(bool fresh) {
    const std::wstring built = testing_support::binPath(testing_support::kHookDllName);
    path_ = built;
    if (fresh) {
        static LONG counter = 0;
        folder_ = std::make_unique<testing_support::ScratchFolder>(L"hook-copy");
        path_ = *folder_ / (L"hook-" + std::to_wstring(InterlockedIncrement(&counter)) + L".dll");
        EXPECT_TRUE(CopyFileW(built.c_str(), path_.c_str(), FALSE)) << "cannot copy the hook DLL";
    }
    module_.reset(LoadLibraryW(path_.c_str()));
    EXPECT_TRUE(module_.valid()) << "cannot load the hook DLL, error " << GetLastError();
    if (!module_) return;
    getClassObject_ = reinterpret_cast<decltype(getClassObject_)>(
        reinterpret_cast<void*>(GetProcAddress(module_.get(), "DllGetClassObject")));
    canUnloadNow_ = reinterpret_cast<decltype(canUnloadNow_)>(
        reinterpret_cast<void*>(GetProcAddress(module_.get(), "DllCanUnloadNow")));
    EXPECT_NE(getClassObject_, nullptr);
    EXPECT_NE(canUnloadNow_, nullptr);
}

LoadedHookDll::~LoadedHookDll() = default;

HRESULT LoadedHookDll::getClassObject(REFCLSID classId, REFIID iid, void** out) const {
    return getClassObject_ != nullptr ? getClassObject_(classId, iid, out) : E_UNEXPECTED;
}

HRESULT LoadedHookDll::canUnloadNow() const { return canUnloadNow_ != nullptr ? canUnloadNow_() : E_UNEXPECTED; }

ComPtr<IClassFactory> LoadedHookDll::classFactory() const {
    ComPtr<IClassFactory> factory;
    EXPECT_EQ(getClassObject(CLSID_KemraWebHook, IID_IClassFactory, factory.receiveVoid()), S_OK);
    return factory;
}

ComPtr<IKemraWebHook> LoadedHookDll::createHook(HRESULT* result) const {
    ComPtr<IKemraWebHook> hook;
    const ComPtr<IClassFactory> factory = classFactory();
    const HRESULT created =
        factory ? factory->CreateInstance(nullptr, IID_IKemraWebHook, hook.receiveVoid()) : E_UNEXPECTED;
    if (result != nullptr) *result = created;
    return hook;
}

void setHookEnabled(bool enabled) {
    testing_support::writeDword(HKEY_CURRENT_USER, vontara::kDownloadsKey, vontara::kWebHookEnableValue,
                                enabled ? 1 : 0);
}

void setCaptureList(const std::wstring& list) {
    testing_support::writeString(HKEY_CURRENT_USER, vontara::kDownloadsKey, vontara::kWebHookExtensionsValue, list);
}

}  // namespace hook_testing
