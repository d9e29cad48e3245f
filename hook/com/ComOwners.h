// Owners for the COM values the hook handles: interface pointers, BSTRs and
// VARIANTs, so that no path forgets a Release, SysFreeString or VariantClear.
#pragma once

#include <windows.h>
#include <oleauto.h>

#include <utility>

// Owns one reference on an interface. reset() clears the field before the
// Release call, so a re-entrant call never sees a pointer on its way out.
template <class T>
class ComPtr {
public:
    ComPtr() = default;
    ComPtr(const ComPtr& other) : pointer_(other.pointer_) {
        if (pointer_ != nullptr) pointer_->AddRef();
    }
    ComPtr(ComPtr&& other) noexcept : pointer_(std::exchange(other.pointer_, nullptr)) {}
    ComPtr& operator=(ComPtr other) noexcept {
        std::swap(pointer_, other.pointer_);
        return *this;
    }
    ~ComPtr() { reset(); }

    // Takes a new reference on pointer (which may be null).
    static ComPtr retain(T* pointer) {
        ComPtr result;
        result.pointer_ = pointer;
        if (pointer != nullptr) pointer->AddRef();
        return result;
    }

    T* get() const { return pointer_; }
    T* operator->() const { return pointer_; }
    explicit operator bool() const { return pointer_ != nullptr; }

    // For out parameters (QueryInterface and friends); releases what was held.
    T** receive() {
        reset();
        return &pointer_;
    }
    void** receiveVoid() { return reinterpret_cast<void**>(receive()); }

    void reset() {
        if (T* old = std::exchange(pointer_, nullptr)) old->Release();
    }

private:
    T* pointer_ = nullptr;
};

// Owns a BSTR.
class ScopedBstr {
public:
    ScopedBstr() = default;
    explicit ScopedBstr(BSTR text) : text_(text) {}
    ScopedBstr(ScopedBstr&& other) noexcept : text_(std::exchange(other.text_, nullptr)) {}
    ScopedBstr& operator=(ScopedBstr&& other) noexcept {
        std::swap(text_, other.text_);
        return *this;
    }
    ScopedBstr(const ScopedBstr&) = delete;
    ScopedBstr& operator=(const ScopedBstr&) = delete;
    ~ScopedBstr() { reset(); }

    BSTR get() const { return text_; }
    // Never null: a null BSTR is the empty text.
    const wchar_t* text() const { return text_ != nullptr ? text_ : L""; }
    BSTR* receive() {
        reset();
        return &text_;
    }
    void reset() { SysFreeString(std::exchange(text_, nullptr)); }

private:
    BSTR text_ = nullptr;
};

// Owns a VARIANT and whatever it holds.
class ScopedVariant {
public:
    ScopedVariant() { VariantInit(&value_); }
    ScopedVariant(const ScopedVariant&) = delete;
    ScopedVariant& operator=(const ScopedVariant&) = delete;
    ~ScopedVariant() { VariantClear(&value_); }

    VARIANT* get() { return &value_; }
    const VARIANT* get() const { return &value_; }

private:
    VARIANT value_;
};
