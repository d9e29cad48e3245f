// The site of an object with IObjectWithSite: one owned reference, and the
// standard GetSite over it.
#pragma once

#include <windows.h>
#include <objbase.h>

#include "hook/com/ComOwners.h"

class SiteHolder {
public:
    IUnknown* get() const { return site_.get(); }

    // References the new site (may be null) before releasing the old one, so
    // storing the same site again changes nothing.
    void store(IUnknown* site) { site_ = ComPtr<IUnknown>::retain(site); }

    // Clears the field, then releases the site.
    void clear() { site_.reset(); }

    HRESULT getSite(REFIID iid, void** out) const {
        if (out == nullptr) return E_POINTER;
        *out = nullptr;
        if (!site_) return E_FAIL;
        return site_->QueryInterface(iid, out);
    }

private:
    ComPtr<IUnknown> site_;
};
