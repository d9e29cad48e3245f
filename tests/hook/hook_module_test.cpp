// The DLL as a module: the unload query and its locks, class object lookup,
// and creation from many threads. Each test loads a fresh copy of the DLL so
// that its module state (class object, lock count) starts anew.
#include <gtest/gtest.h>

#include <ocidl.h>

#include <atomic>
#include <thread>
#include <vector>

#include "tests/hook/BrowserEventCalls.h"
#include "hook/HookIdentifiers.h"
#include "tests/hook/LoadedHookDll.h"
#include "tests/support/RegistrySandbox.h"
#include "common/ScopedWin.h"

namespace {

using namespace hook_testing;
using testing_support::RegistrySandbox;

class HookModule : public ::testing::Test {
protected:
    HookModule() {
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        setHookEnabled(true);
        setCaptureList(L"|zip|");
    }
    ~HookModule() override { CoUninitialize(); }

    RegistrySandbox sandbox;
    LoadedHookDll library{true};
};

// Runs body on count threads released at the same moment.
template <class Body>
void onThreadsAtOnce(int count, Body body) {
    const vontara::ScopedHandle start(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    std::vector<std::thread> threads;
    for (int i = 0; i < count; ++i) {
        threads.emplace_back([&, i] {
            CoInitializeEx(nullptr, COINIT_MULTITHREADED);
            WaitForSingleObject(start.get(), INFINITE);
            body(i);
            CoUninitialize();
        });
    }
    Sleep(50);  // let every thread reach the start line
    SetEvent(start.get());
    for (std::thread& thread : threads) thread.join();
}

TEST_F(HookModule, CanUnloadOnlyWithoutLocks) {
    ASSERT_TRUE(library.loaded());
    EXPECT_EQ(library.canUnloadNow(), S_OK);

    // A caller's reference to the class object locks; the module's own does not.
    ComPtr<IClassFactory> factory = library.classFactory();
    ASSERT_TRUE(factory);
    EXPECT_EQ(library.canUnloadNow(), S_FALSE);
    ComPtr<IClassFactory> second = factory;
    factory.reset();
    EXPECT_EQ(library.canUnloadNow(), S_FALSE);
    second->LockServer(TRUE);
    second.reset();
    EXPECT_EQ(library.canUnloadNow(), S_FALSE);  // LockServer(TRUE) alone
    library.classFactory()->LockServer(FALSE);
    EXPECT_EQ(library.canUnloadNow(), S_OK);

    // Every live hook object holds one lock.
    ComPtr<IKemraWebHook> first = library.createHook();
    ComPtr<IKemraWebHook> other = library.createHook();
    ASSERT_TRUE(first && other);
    EXPECT_EQ(library.canUnloadNow(), S_FALSE);
    first.reset();
    EXPECT_EQ(library.canUnloadNow(), S_FALSE);
    other.reset();
    EXPECT_EQ(library.canUnloadNow(), S_OK);
}

TEST_F(HookModule, ServesOneClassObjectForItsClassOnly) {
    void* answer = reinterpret_cast<void*>(1);
    EXPECT_EQ(library.getClassObject(IID_IKemraWebHook, IID_IClassFactory, &answer), CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_EQ(answer, nullptr);
    EXPECT_EQ(library.getClassObject(CLSID_KemraWebHook, IID_IClassFactory, nullptr), E_POINTER);
    answer = reinterpret_cast<void*>(1);
    EXPECT_EQ(library.getClassObject(CLSID_KemraWebHook, IID_IDispatch, &answer), E_NOINTERFACE);
    EXPECT_EQ(answer, nullptr);

    ComPtr<IUnknown> unknown, again;
    ComPtr<IClassFactory> factory;
    ASSERT_EQ(library.getClassObject(CLSID_KemraWebHook, IID_IUnknown, unknown.receiveVoid()), S_OK);
    ASSERT_EQ(library.getClassObject(CLSID_KemraWebHook, IID_IUnknown, again.receiveVoid()), S_OK);
    ASSERT_EQ(library.getClassObject(CLSID_KemraWebHook, IID_IClassFactory, factory.receiveVoid()), S_OK);
    EXPECT_EQ(unknown.get(), again.get());
    EXPECT_EQ(unknown.get(), static_cast<IUnknown*>(factory.get()));
}

TEST_F(HookModule, ThreadsRacingForTheClassObjectGetTheSameOne) {
    // Each round with a module whose class object does not exist yet.
    for (int round = 0; round < 8; ++round) {
        SCOPED_TRACE(testing::Message() << "round " << round);
        LoadedHookDll fresh(true);
        ASSERT_TRUE(fresh.loaded());
        IUnknown* seen[8] = {};
        onThreadsAtOnce(8, [&](int i) {
            fresh.getClassObject(CLSID_KemraWebHook, IID_IUnknown, reinterpret_cast<void**>(&seen[i]));
        });
        for (IUnknown* object : seen) EXPECT_EQ(object, seen[0]);
        for (IUnknown* object : seen) {
            if (object != nullptr) object->Release();
        }
        EXPECT_EQ(fresh.canUnloadNow(), S_OK);
    }
}

TEST_F(HookModule, ObjectsMadeAndDroppedOnManyThreadsLeaveNoLock) {
    constexpr int kThreads = 8;
    constexpr int kRounds = 40;
    std::atomic<int> failures{0};
    ITypeInfo* typeInfos[kThreads] = {};
    onThreadsAtOnce(kThreads, [&](int i) {
        for (int round = 0; round < kRounds; ++round) {
            ComPtr<IKemraWebHook> hook = library.createHook();
            if (!hook) {
                ++failures;
                continue;
            }
            ComPtr<IObjectWithSite> site;
            if (FAILED(hook->QueryInterface(IID_IObjectWithSite, site.receiveVoid()))) ++failures;
            ComPtr<ITypeInfo> info;
            if (FAILED(hook->GetTypeInfo(0, LOCALE_USER_DEFAULT, info.receive()))) ++failures;
            if (round == 0) typeInfos[i] = info.get();
            fireBeforeNavigate2(hook.get(), L"http://h/page.html");
            fireNavigateComplete2(hook.get(), L"http://h/page.html");
            VARIANT nothing;
            VariantInit(&nothing);
            if (hook->AddLink(nothing) != S_OK) ++failures;
        }
    });
    EXPECT_EQ(failures.load(), 0);
    // The type information was loaded once, whichever thread came first.
    for (ITypeInfo* info : typeInfos) EXPECT_EQ(info, typeInfos[0]);
    EXPECT_NE(typeInfos[0], nullptr);
    EXPECT_EQ(library.canUnloadNow(), S_OK);
}

}  // namespace
