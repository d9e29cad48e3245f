// A platform critical section whose creation can be checked, and a guard.
// Not an alias of the common owner template: a CRITICAL_SECTION is a record
// that lives in place and must never move, not a handle value that an owner
// could hand on, and it has no "none" value to test.
#pragma once

#include <windows.h>

class CriticalSection {
public:
    // Creation fails only when the system is out of memory; valid() tells.
    CriticalSection() { valid_ = InitializeCriticalSectionAndSpinCount(&section_, 0) != FALSE; }
    CriticalSection(const CriticalSection&) = delete;
    CriticalSection& operator=(const CriticalSection&) = delete;
    ~CriticalSection() {
        if (valid_) DeleteCriticalSection(&section_);
    }

    bool valid() const { return valid_; }
    void enter() { EnterCriticalSection(&section_); }
    void leave() { LeaveCriticalSection(&section_); }

private:
    CRITICAL_SECTION section_;
    bool valid_ = false;
};

class ScopedLock {
public:
    explicit ScopedLock(CriticalSection& section) : section_(section) { section_.enter(); }
    ScopedLock(const ScopedLock&) = delete;
    ScopedLock& operator=(const ScopedLock&) = delete;
    ~ScopedLock() { section_.leave(); }

private:
    CriticalSection& section_;
};
