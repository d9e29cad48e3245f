#include "hook/com/ClassFactory.h"

#include <atomic>
#include <new>

#include "hook/com/ComModule.h"

namespace {

class ClassFactory final : public IClassFactory {
public:
    explicit ClassFactory(CreateFunction create) : create_(create) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        if (out == nullptr) return E_POINTER;
        *out = nullptr;
        if (!IsEqualIID(iid, IID_IUnknown) && !IsEqualIID(iid, IID_IClassFactory)) return E_NOINTERFACE;
        *out = static_cast<IClassFactory*>(this);
        AddRef();
        return S_OK;
    }

    ULONG STDMETHODCALLTYPE AddRef() override {
        const LONG count = ++count_;
        if (count == 2) comModule().lock();
        return static_cast<ULONG>(count);
    }

    ULONG STDMETHODCALLTYPE Release() override {
        const LONG count = --count_;
        if (count == 0) {
            delete this;
        } else if (count == 1) {
            comModule().unlock();
        }
        return static_cast<ULONG>(count);
    }

    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID iid, void** out) override {
        if (out == nullptr) return E_POINTER;
        *out = nullptr;
        // An outer object may only ask for the inner unknown.
        if (outer != nullptr && !IsEqualIID(iid, IID_IUnknown)) return CLASS_E_NOAGGREGATION;
        return create_(outer, iid, out);
    }

    HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override {
        if (lock) {
            comModule().lock();
        } else {
            comModule().unlock();
        }
        return S_OK;
    }

private:
    const CreateFunction create_;
    std::atomic<LONG> count_{0};
};

}  // namespace

HRESULT createClassObject(CreateFunction create, REFIID iid, void** out) {
    ClassFactory* factory = new (std::nothrow) ClassFactory(create);
    if (factory == nullptr) return E_OUTOFMEMORY;
    const HRESULT result = factory->QueryInterface(iid, out);
    if (FAILED(result)) delete factory;
    return result;
}
