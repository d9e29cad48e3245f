// Tiny owners for Win32 handles, so that no path forgets to close one.
//
// One move-only owner over a traits type that says what a handle's type is,
// which value means "none" and how to close one; each kind of handle is an
// alias of it. Where closing needs two values (ReleaseDC the window as well
// as its context), the value is a small pair of them. Owners whose values are not plain handles (a BSTR, an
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

// A search of a folder begun with FindFirstFileW, which fails with
// INVALID_HANDLE_VALUE.
struct FindHandleTraits {
    using Value = HANDLE;
    static Value none() { return INVALID_HANDLE_VALUE; }
    static bool isNone(Value find) { return find == INVALID_HANDLE_VALUE || find == nullptr; }
    static void close(Value find) { FindClose(find); }
};
using ScopedFindHandle = Scoped<FindHandleTraits>;

// A GDI object (bitmap, font) that outlives the message that made it.
struct GdiObjectTraits {
    using Value = HGDIOBJ;
    static Value none() { return nullptr; }
    static bool isNone(Value object) { return object == nullptr; }
    static void close(Value object) { DeleteObject(object); }
};
using GdiObject = Scoped<GdiObjectTraits>;

// A window's device context from GetDC (null window: the screen's). It goes
// back with ReleaseDC to the window it came from, so the owner keeps both.
struct WindowDC {
    HWND window;
    HDC context;
};
struct WindowDCTraits {
    using Value = WindowDC;
    static Value none() { return {nullptr, nullptr}; }
    static bool isNone(Value dc) { return dc.context == nullptr; }
    static void close(Value dc) { ReleaseDC(dc.window, dc.context); }
};
using ScopedWindowDC = Scoped<WindowDCTraits>;
inline ScopedWindowDC windowDC(HWND window) { return ScopedWindowDC({window, GetDC(window)}); }

// A memory device context from CreateCompatibleDC.
struct MemoryDCTraits {
    using Value = HDC;
    static Value none() { return nullptr; }
    static bool isNone(Value context) { return context == nullptr; }
    static void close(Value context) { DeleteDC(context); }
};
using ScopedMemoryDC = Scoped<MemoryDCTraits>;

// An object selected into a device context: the one it replaced goes back
// in when the owner goes, so that the context is left as it came and a
// bitmap, which one context at a time may hold, is free again. Declared
// after the context's own owner, so that it goes first.
struct Selection {
    HDC context;
    HGDIOBJ previous;
};
struct SelectionTraits {
    using Value = Selection;
    static Value none() { return {nullptr, nullptr}; }
    static bool isNone(Value selection) { return selection.previous == nullptr || selection.previous == HGDI_ERROR; }
    static void close(Value selection) { SelectObject(selection.context, selection.previous); }
};
using ScopedSelection = Scoped<SelectionTraits>;
// Selects object into context; the owner is empty when that failed.
inline ScopedSelection selectInto(HDC context, HGDIOBJ object) {
    return ScopedSelection({context, SelectObject(context, object)});
}

}  // namespace vontara
