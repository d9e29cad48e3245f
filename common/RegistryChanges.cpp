#include "common/RegistryChanges.h"

#include <optional>
#include <utility>

#include "common/RegistryKey.h"

namespace vontara {

namespace {

struct EarlierValue {
    DWORD type = REG_NONE;
    std::vector<BYTE> data;
};

// The value as it is now: nothing in `earlier` when it is missing; false when
// it cannot be read, so that it cannot be put back.
bool readEarlier(const RegistryKey& key, const wchar_t* name, std::optional<EarlierValue>& earlier) {
    RegistryKey::Contents contents;
    if (key.contents(contents) != ERROR_SUCCESS) return false;
    EarlierValue value;
    const LONG result = key.queryValue(name, value.type, value.data, contents.largestValueData);
    if (result == ERROR_FILE_NOT_FOUND) return true;
    if (result != ERROR_SUCCESS) return false;
    earlier = std::move(value);
    return true;
}

}  // namespace

bool isAbsence(LONG result) { return result == ERROR_FILE_NOT_FOUND || result == ERROR_PATH_NOT_FOUND; }

LONG removeKey(HKEY root, const wchar_t* path, REGSAM view, KeepKey keep) {
    RegistryKey key;
    // DELETE is the right that deleting the key itself needs.
    const LONG opened = key.open(root, path, KEY_QUERY_VALUE | DELETE | view);
    if (isAbsence(opened)) return ERROR_SUCCESS;
    if (opened != ERROR_SUCCESS) return opened;
    RegistryKey::Contents contents;
    const LONG counted = key.contents(contents);
    if (counted != ERROR_SUCCESS) return counted;
    // Deleting a key with subkeys is refused anyway; one with values is not,
    // hence the count.
    if (contents.subkeys != 0 || (keep == KeepKey::withContent && contents.values != 0)) return ERROR_SUCCESS;
    return key.deleteSubKey(L"");
}

LONG RegistryChanges::setValue(HKEY root, const wchar_t* keyPath, REGSAM view, const wchar_t* name, DWORD type,
                               const void* data, DWORD bytes) {
    RegistryKey key;
    bool created = false;
    const LONG opened = key.create(root, keyPath, KEY_QUERY_VALUE | KEY_SET_VALUE | view, &created);
    if (opened != ERROR_SUCCESS) return note(opened);
    const bool remembers = atFailure_ == AtFailure::undo;
    const std::wstring path = remembers ? keyPath : L"";
    std::optional<EarlierValue> earlier;
    const bool known = created || !remembers || readEarlier(key, name, earlier);
    if (remembers && created) {
        remember([root, path, view] {
            RegistryKey made;
            if (made.open(root, path.c_str(), DELETE | view) == ERROR_SUCCESS) made.deleteSubKey(L"");
        });
    }
    const LONG result = note(key.setValue(name, type, data, bytes));
    if (result == ERROR_SUCCESS && remembers && !created && known) {
        const std::optional<std::wstring> valueName =
            name != nullptr ? std::optional<std::wstring>(name) : std::nullopt;
        remember([root, path, view, valueName, earlier] {
            RegistryKey existing;
            if (existing.open(root, path.c_str(), KEY_SET_VALUE | view) != ERROR_SUCCESS) return;
            const wchar_t* const undoName = valueName ? valueName->c_str() : nullptr;
            if (!earlier) {
                existing.deleteValue(undoName);
            } else {
                existing.setValue(undoName, earlier->type, earlier->data.data(),
                                  static_cast<DWORD>(earlier->data.size()));
            }
        });
    }
    return result;
}

LONG RegistryChanges::setString(HKEY root, const wchar_t* path, REGSAM view, const wchar_t* name,
                                std::wstring_view text) {
    const std::wstring terminated(text);
    return setValue(root, path, view, name, REG_SZ, terminated.c_str(),
                    static_cast<DWORD>((terminated.size() + 1) * sizeof(wchar_t)));
}

void RegistryChanges::remember(std::function<void()> undo) {
    if (atFailure_ == AtFailure::undo) undos_.push_back(std::move(undo));
}

LONG RegistryChanges::note(LONG result) {
    if (first_ == ERROR_SUCCESS) first_ = result;
    return result;
}

LONG RegistryChanges::finish() {
    if (failed()) {
        for (auto undo = undos_.rbegin(); undo != undos_.rend(); ++undo) (*undo)();
    }
    undos_.clear();
    return first_;
}

}  // namespace vontara
