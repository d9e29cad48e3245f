// Tiny owners for Win32 handles, so that no path forgets to close one.
//
// One move-only owner over a traits type that says what a handle's type is,
// which value means "none" and how to close one; each kind of handle is an
// alias of it. Owners whose values are not plain handles (a BSTR, an
// interface pointer) keep their own classes.
#pragma once

#include <windows.h>

#include <utility>

namespace vontara {

// Traits: `using Value = ...;`, `static Value none();`,
// `static bool isNone(Value)` and `static void close(Value)`.
template <typename Traits>
class Scoped {
public:
    using Value = typename Traits::Value;

    Scoped() = default;
    explicit Scoped(Value value) : value_(value) {}
    Scoped(Scoped&& other) noexcept : value_(other.release()) {}
    Scoped& operator=(Scoped&& other) noexcept {
        if (this != &other) reset(other.release());
        return *this;
    }
    Scoped(const Scoped&) = delete;
    Scoped& operator=(const Scoped&) = delete;
    ~Scoped() { reset(); }

    bool valid() const { return !Traits::isNone(value_); }
    explicit operator bool() const { return valid(); }
    Value get() const { return value_; }
    // For an out parameter (RegOpenKeyExW, RegCreateKeyExW): closes what was held first.
    Value* receive() {
        reset();
        return &value_;
    }
    // Gives up ownership without closing, for a close whose result matters.
    Value release() { return std::exchange(value_, Traits::none()); }
    void reset(Value value = Traits::none()) {
        if (valid()) Traits::close(value_);
        value_ = value;
    }

private:
    Value value_ = Traits::none();
};

// Both NULL and INVALID_HANDLE_VALUE mean "none", since CreateFileW fails
// with the latter and most other calls with the former.
struct KernelHandleTraits {
    using Value = HANDLE;
    static Value none() { return nullptr; }
    static bool isNone(Value handle) { return handle == nullptr || handle == INVALID_HANDLE_VALUE; }
    static void close(Value handle) { CloseHandle(handle); }
};
using ScopedHandle = Scoped<KernelHandleTraits>;

// An open registry key.
struct RegKeyTraits {
    using Value = HKEY;
    static Value none() { return nullptr; }
    static bool isNone(Value key) { return key == nullptr; }
    static void close(Value key) { RegCloseKey(key); }
};
using ScopedRegKey = Scoped<RegKeyTraits>;

// A module loaded with LoadLibraryExW.
struct LibraryTraits {
    using Value = HMODULE;
    static Value none() { return nullptr; }
    static bool isNone(Value module) { return module == nullptr; }
    static void close(Value module) { FreeLibrary(module); }
};
using ScopedLibrary = Scoped<LibraryTraits>;

// A GDI object (bitmap, font) that outlives the message that made it.
struct GdiObjectTraits {
    using Value = HGDIOBJ;
    static Value none() { return nullptr; }
    static bool isNone(Value object) { return object == nullptr; }
    static void close(Value object) { DeleteObject(object); }
};
using GdiObject = Scoped<GdiObjectTraits>;

}  // namespace vontara
