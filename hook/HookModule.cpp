#include "hook/HookModule.h"

#include "hook/HookIdentifiers.h"
#include "hook/KemraWebHook.h"

HookModule::HookModule() : classTable_{{&CLSID_KemraWebHook, createKemraWebHook, {nullptr}}} {
    initFailed_ = !classTableLock_.valid() || !staticDataLock_.valid();
}

HookModule::~HookModule() {
    for (ClassEntry& entry : classTable_) {
        if (IUnknown* object = entry.classObject.exchange(nullptr)) object->Release();
    }
}

HRESULT HookModule::getClassObject(REFCLSID classId, REFIID iid, void** out) {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;

    ClassEntry* entry = nullptr;
    for (ClassEntry& candidate : classTable_) {
        if (IsEqualCLSID(classId, *candidate.classId)) {
            entry = &candidate;
            break;
        }
    }
    if (entry == nullptr) return CLASS_E_CLASSNOTAVAILABLE;

    HRESULT result = S_OK;
    if (entry->classObject.load() == nullptr) {
        // Checked again under the lock: threads that raced here create one object only.
        ScopedLock guard(classTableLock_);
        if (entry->classObject.load() == nullptr) {
            IUnknown* object = nullptr;
            result = createClassObject(entry->create, IID_IUnknown, reinterpret_cast<void**>(&object));
            if (SUCCEEDED(result)) entry->classObject.store(object);
        }
    }
    if (IUnknown* object = entry->classObject.load()) result = object->QueryInterface(iid, out);
    if (*out == nullptr && result == S_OK) result = CLASS_E_CLASSNOTAVAILABLE;
    return result;
}

namespace {
HookModule theModule;
}  // namespace

HookModule& hookModule() { return theModule; }

ComModule& comModule() { return theModule; }
