#include "hook/registration/RegistrySnapshot.h"

#include <objbase.h>

#include "hook/registration/RegistryViews.h"

namespace {

using vontara::KeySnapshot;
using vontara::readKeySnapshot;

// Whether an Interface key's TypeLib names `library`.
bool belongsTo(const KeySnapshot& key, const GUID& library) {
    wchar_t libraryText[40] = {};
    if (StringFromGUID2(library, libraryText, 40) == 0) return false;
    for (const auto& subkey : key.subkeys) {
        if (lstrcmpiW(subkey.first.c_str(), L"TypeLib") != 0) continue;
        for (const KeySnapshot::Value& value : subkey.second.values) {
            if (!value.name.empty() || value.type != REG_SZ) continue;
            const std::wstring text(reinterpret_cast<const wchar_t*>(value.data.data()),
                                    value.data.size() / sizeof(wchar_t));
            return lstrcmpiW(text.c_str(), libraryText) == 0;
        }
    }
    return false;
}

}  // namespace

// Success is the key read back as it was: a write that failed where the key
// already stood as it should (through the merged classes root, say) is none.
LONG restoreKeySnapshot(HKEY root, const wchar_t* path, REGSAM view, const KeySnapshot& snapshot) {
    vontara::deleteKeyTree(root, path, view);
    vontara::writeKeySnapshot(root, path, view, snapshot);
    const std::optional<KeySnapshot> now = readKeySnapshot(root, path, view);
    if (now && *now == snapshot) return ERROR_SUCCESS;
    // The platform's reason where the key itself cannot be made.
    vontara::RegistryKey key;
    const LONG made = key.create(root, path, KEY_CREATE_SUB_KEY | KEY_SET_VALUE | view);
    return made != ERROR_SUCCESS ? made : ERROR_CANTWRITE;
}

// The classes root is opened once, so that a redirected root (a test's
// sandbox) is the same key for the reading and the putting back; the kept key
// may have to be created below it again.
InterfaceKeyKeeper::InterfaceKeyKeeper(const wchar_t* path, const GUID* unlessOwnedBy) : path_(path) {
    if (classes_.open(HKEY_CLASSES_ROOT, L"", KEY_CREATE_SUB_KEY) != ERROR_SUCCESS) return;
    for (const REGSAM view : registryViews(HKEY_CLASSES_ROOT)) {
        std::optional<KeySnapshot> copy = readKeySnapshot(classes_.get(), path, view);
        if (!copy || (unlessOwnedBy != nullptr && belongsTo(*copy, *unlessOwnedBy))) continue;
        saved_.push_back({view, std::move(*copy)});
    }
}

LONG InterfaceKeyKeeper::putBack() {
    LONG firstError = ERROR_SUCCESS;
    for (const auto& [view, copy] : saved_) {
        const std::optional<KeySnapshot> now = readKeySnapshot(classes_.get(), path_, view);
        if (now && *now == copy) continue;
        const LONG result = restoreKeySnapshot(classes_.get(), path_, view, copy);
        if (firstError == ERROR_SUCCESS) firstError = result;
    }
    saved_.clear();
    return firstError;
}

InterfaceKeyKeeper::~InterfaceKeyKeeper() { putBack(); }
