#include "hook/registration/Registrar.h"

#include <algorithm>
#include <vector>

#include "common/RegistryKey.h"

namespace registrar {

namespace {

using vontara::RegistryKey;

LONG setValue(RegistryKey& key, const wchar_t* name, const ScriptValue& value) {
    if (value.type == ScriptValue::Type::Dword) return key.setDword(name, value.number);
    return key.setString(name, value.text);
}

// What registering does with a key: set its values and make its subkeys.
constexpr REGSAM kRegisterAccess = KEY_SET_VALUE | KEY_CREATE_SUB_KEY;

// Opens for writing, else for reading (an existing key that may not be
// written is used as it is: the parent of its existing subkeys, and a value
// set on it fails), else creates it.
LONG openOrCreate(HKEY parent, const std::wstring& name, RegistryKey& key) {
    if (key.open(parent, name.c_str(), kRegisterAccess) == ERROR_SUCCESS) return ERROR_SUCCESS;
    if (key.open(parent, name.c_str(), KEY_QUERY_VALUE) == ERROR_SUCCESS) return ERROR_SUCCESS;
    return key.create(parent, name.c_str(), kRegisterAccess);
}

// ForceRemove: parent\name goes with everything below it; a missing key is
// fine, and so is any failure.
void removeForced(HKEY parent, const std::wstring& name) {
    RegistryKey key;
    if (key.open(parent, name.c_str(), DELETE | KEY_ENUMERATE_SUB_KEYS | KEY_QUERY_VALUE | KEY_SET_VALUE) !=
        ERROR_SUCCESS) {
        return;
    }
    key.deleteTree(nullptr);
    key.deleteSubKey(L"");
}

// A named value of `parent`, set through a handle of its own as a named value
// is deleted (RootKeys::deleteValueOfPlatform): the parent may be a root.
LONG setNamedValue(HKEY parent, const wchar_t* name, const ScriptValue& value) {
    RegistryKey key;
    const LONG result = key.open(parent, nullptr, KEY_SET_VALUE);
    return result == ERROR_SUCCESS ? setValue(key, name, value) : result;
}

LONG registerEntries(HKEY parent, const std::vector<ScriptEntry>& entries) {
    for (const ScriptEntry& entry : entries) {
        if (entry.isValue) {
            const LONG result = setNamedValue(parent, entry.name.c_str(), *entry.value);
            if (result != ERROR_SUCCESS) return result;
            continue;
        }
        if (entry.mark == KeyMark::ForceRemove && !isProtectedKeyName(entry.name)) removeForced(parent, entry.name);
        RegistryKey key;
        LONG result = openOrCreate(parent, entry.name, key);
        if (result != ERROR_SUCCESS) return result;
        if (entry.value) {
            result = setValue(key, nullptr, *entry.value);
            if (result != ERROR_SUCCESS) return result;
        }
        result = registerEntries(key.get(), entry.children);
        if (result != ERROR_SUCCESS) return result;
    }
    return ERROR_SUCCESS;
}

// Whether the key's default value is `expected`, of the same type.
bool defaultValueIs(RegistryKey& key, const ScriptValue& expected) {
    if (expected.type == ScriptValue::Type::Dword) {
        DWORD type = REG_NONE;
        std::vector<BYTE> data;
        DWORD number = 0;
        if (key.queryValue(nullptr, type, data, sizeof number) != ERROR_SUCCESS || type != REG_DWORD ||
            data.size() != sizeof number) {
            return false;
        }
        std::copy(data.begin(), data.end(), reinterpret_cast<BYTE*>(&number));
        return number == expected.number;
    }
    // A text much longer than the expected one is not it: never read whole.
    // The bound leaves room for a terminator that the stored text may lack.
    const std::size_t bound = (expected.text.size() + 2) * sizeof(wchar_t);
    std::wstring text;
    DWORD type = REG_NONE;
    return key.queryString(nullptr, text, bound, &type) == ERROR_SUCCESS && type == REG_SZ &&
           lstrcmpiW(text.c_str(), expected.text.c_str()) == 0;
}

// How one block is unregistered. With stopOnError false (the undo pass of a
// failed block) every entry is tried, so that whatever of the block exists
// is removed. With leaveDenied, a deletion refused with ERROR_ACCESS_DENIED
// is no error: the key or value is its owner's.
struct Unregistration {
    const RootKeys& roots;
    RootKey root;
    bool stopOnError;
    bool leaveDenied;
};

LONG unregisterEntries(HKEY parent, const std::vector<ScriptEntry>& entries, const Unregistration& run) {
    LONG firstError = ERROR_SUCCESS;
    auto fail = [&](LONG error) {
        if (run.leaveDenied && error == ERROR_ACCESS_DENIED) return false;
        if (firstError == ERROR_SUCCESS) firstError = error;
        return run.stopOnError;
    };
    for (const ScriptEntry& entry : entries) {
        if (entry.isValue) {
            const LONG result = run.roots.deleteValue(run.root, parent, entry.name.c_str());
            if (result != ERROR_SUCCESS && result != ERROR_FILE_NOT_FOUND && fail(result)) return firstError;
            continue;
        }
        RegistryKey key;
        // Asks whether subkeys remain; values and the key itself are deleted
        // through handles of their own.
        LONG result = key.open(parent, entry.name.c_str(), KEY_QUERY_VALUE);
        if (result == ERROR_FILE_NOT_FOUND) continue;  // nothing of it is there
        if (result != ERROR_SUCCESS) {
            if (fail(result)) return firstError;
            continue;
        }
        result = unregisterEntries(key.get(), entry.children, run);
        if (result != ERROR_SUCCESS && fail(result)) return firstError;
        if (entry.mark == KeyMark::NoRemove) continue;
        bool subkeysRemain = true;  // when in doubt, keep the key
        key.hasSubkeys(subkeysRemain);
        if (subkeysRemain) continue;
        key.close();
        result = run.roots.deleteKey(run.root, parent, entry.name.c_str());
        if (result != ERROR_SUCCESS && result != ERROR_FILE_NOT_FOUND && fail(result)) return firstError;
    }
    return firstError;
}

bool holdsDefaults(HKEY parent, const std::vector<ScriptEntry>& entries) {
    for (const ScriptEntry& entry : entries) {
        if (entry.isValue) continue;
        RegistryKey key;
        if (key.open(parent, entry.name.c_str(), KEY_QUERY_VALUE) != ERROR_SUCCESS) return false;
        if (entry.value) {
            if (!defaultValueIs(key, *entry.value)) return false;
        }
        if (!holdsDefaults(key.get(), entry.children)) return false;
    }
    return true;
}

}  // namespace

HKEY RootKeys::keyFor(RootKey root) const {
    switch (root) {
    case RootKey::ClassesRoot: return classesRoot;
    case RootKey::CurrentUser: return currentUser;
    case RootKey::LocalMachine: return localMachine;
    case RootKey::Users: return users;
    case RootKey::PerformanceData: return performanceData;
    case RootKey::DynData: return dynData;
    case RootKey::CurrentConfig: return currentConfig;
    }
    return nullptr;
}

// The key is opened for deletion and deletes itself, as RegDeleteKeyW does.
LONG RootKeys::deleteKeyOfPlatform(RootKey, HKEY parent, const wchar_t* name) {
    RegistryKey key;
    const LONG result = key.open(parent, name, DELETE);
    return result == ERROR_SUCCESS ? key.deleteSubKey(L"") : result;
}

LONG RootKeys::deleteValueOfPlatform(RootKey, HKEY key, const wchar_t* name) {
    RegistryKey writable;
    const LONG result = writable.open(key, nullptr, KEY_SET_VALUE);
    return result == ERROR_SUCCESS ? writable.deleteValue(name) : result;
}

bool holdsDefaultValues(const Script& script, const RootKeys& roots) {
    for (const ScriptBlock& block : script) {
        if (!holdsDefaults(roots.keyFor(block.root), block.entries)) return false;
    }
    return true;
}

HRESULT hresultFromLastError() {
    const DWORD error = GetLastError();
    return error == ERROR_SUCCESS ? E_FAIL : HRESULT_FROM_WIN32(error);
}

HRESULT runScript(const Script& script, Direction direction, const RootKeys& roots, bool perUser) {
    for (const ScriptBlock& block : script) {
        const HKEY root = roots.keyFor(block.root);
        const bool leaveDenied = perUser && block.root == RootKey::LocalMachine;
        if (direction == Direction::Register) {
            const LONG result = registerEntries(root, block.entries);
            if (result != ERROR_SUCCESS) {
                unregisterEntries(root, block.entries, {roots, block.root, false, leaveDenied});
                return HRESULT_FROM_WIN32(result);
            }
        } else {
            const LONG result = unregisterEntries(root, block.entries, {roots, block.root, true, leaveDenied});
            if (result != ERROR_SUCCESS) return HRESULT_FROM_WIN32(result);
        }
    }
    return S_OK;
}

}  // namespace registrar
