// How a COM class of this module lives: on its own (ComObject) or aggregated
// into an outer object (AggregatedObject, the inner unknown, which holds a
// ContainedObject whose IUnknown methods go to the outer object). Either way
// the object holds one module lock from construction to destruction.
//
// The class T implements its interfaces except IUnknown, and provides
//   HRESULT internalQueryInterface(REFIID, void**)  its interface table;
//   IUnknown* identity()                            what IID_IUnknown gives;
//   HRESULT finalConstruct() / void finalRelease()  creation and teardown;
// and leaves the pure virtual IUnknown* controllingUnknown() to the wrapper.
#pragma once

#include <windows.h>
#include <objbase.h>

#include <atomic>
#include <climits>
#include <new>

#include "hook/com/ComModule.h"

// The atomic reference count of one object.
class RefCount {
public:
    ULONG increment() { return static_cast<ULONG>(++count_); }
    ULONG decrement() { return static_cast<ULONG>(--count_); }
    // Calls that reach an object while it is destroyed must not destroy it again.
    void markDestroying() { count_ = LONG_MAX / 2; }

private:
    std::atomic<LONG> count_{0};
};

namespace com_detail {

// Makes an Object (a ComObject or an AggregatedObject below) from the
// arguments and hands out iid; on any failure nothing survives.
template <class Object, class... Arguments>
HRESULT createObject(REFIID iid, void** out, Arguments... arguments) {
    Object* object = new (std::nothrow) Object(arguments...);
    if (object == nullptr) return E_OUTOFMEMORY;
    // Held while finalConstruct runs, so that a call which takes and drops a
    // reference cannot destroy the object half-made.
    object->count_.increment();
    HRESULT result = object->finishConstruction();
    object->count_.decrement();
    if (SUCCEEDED(result)) result = object->QueryInterface(iid, out);
    if (FAILED(result)) delete object;
    return result;
}

}  // namespace com_detail

template <class T>
class ComObject final : public T {
public:
    // Creates the object and hands out iid; on any failure nothing survives.
    static HRESULT create(REFIID iid, void** out) { return com_detail::createObject<ComObject>(iid, out); }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        return this->internalQueryInterface(iid, out);
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return count_.increment(); }
    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG count = count_.decrement();
        if (count == 0) delete this;
        return count;
    }
    IUnknown* controllingUnknown() override { return this->identity(); }

private:
    template <class Object, class... Arguments>
    friend HRESULT com_detail::createObject(REFIID iid, void** out, Arguments... arguments);

    ComObject() { comModule().lock(); }
    HRESULT finishConstruction() { return this->finalConstruct(); }
    ~ComObject() {
        count_.markDestroying();
        this->finalRelease();
        comModule().unlock();
    }

    RefCount count_;
};

// T inside an aggregate: its IUnknown is the outer object's.
template <class T>
class ContainedObject final : public T {
public:
    explicit ContainedObject(IUnknown* outer) : outer_(outer) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        return outer_->QueryInterface(iid, out);
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return outer_->AddRef(); }
    ULONG STDMETHODCALLTYPE Release() override { return outer_->Release(); }
    IUnknown* controllingUnknown() override { return outer_; }

private:
    IUnknown* const outer_;  // not owned: the outer object owns this one
};

// The inner unknown of an aggregated T: its own count and identity, and the
// interfaces of T for the outer object to hand out.
template <class T>
class AggregatedObject final : public IUnknown {
public:
    static HRESULT create(IUnknown* outer, REFIID iid, void** out) {
        return com_detail::createObject<AggregatedObject>(iid, out, outer);
    }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        if (out == nullptr) return E_POINTER;
        if (IsEqualIID(iid, IID_IUnknown)) {
            *out = static_cast<IUnknown*>(this);
            AddRef();
            return S_OK;
        }
        return contained_.internalQueryInterface(iid, out);
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return count_.increment(); }
    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG count = count_.decrement();
        if (count == 0) delete this;
        return count;
    }

private:
    template <class Object, class... Arguments>
    friend HRESULT com_detail::createObject(REFIID iid, void** out, Arguments... arguments);

    explicit AggregatedObject(IUnknown* outer) : contained_(outer) { comModule().lock(); }
    HRESULT finishConstruction() { return contained_.finalConstruct(); }
    ~AggregatedObject() {
        count_.markDestroying();
        contained_.finalRelease();
        comModule().unlock();
    }

    RefCount count_;
    ContainedObject<T> contained_;
};
