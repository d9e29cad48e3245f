#include "hook/registration/Registrar.h"

#include "common/ScopedWin.h"

namespace registrar {

namespace {

using vontara::ScopedRegKey;

LONG setValue(HKEY key, const wchar_t* name, const ScriptValue& value) {
    if (value.type == ScriptValue::Type::Dword) {
        const DWORD number = value.number;
        return RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), sizeof number);
    }
    const DWORD size = static_cast<DWORD>((value.text.size() + 1) * sizeof(wchar_t));
    return RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.text.c_str()), size);
}

// What registering does with a key: set its values and make its subkeys.
constexpr REGSAM kRegisterAccess = KEY_SET_VALUE | KEY_CREATE_SUB_KEY;

// Opens for writing, else for reading (an existing key that may not be
// written is used as it is: the parent of its existing subkeys, and a value
// set on it fails), else creates it.
LONG openOrCreate(HKEY parent, const std::wstring& name, ScopedRegKey& key) {
    if (RegOpenKeyExW(parent, name.c_str(), 0, kRegisterAccess, key.receive()) == ERROR_SUCCESS) {
        return ERROR_SUCCESS;
    }
    if (RegOpenKeyExW(parent, name.c_str(), 0, KEY_QUERY_VALUE, key.receive()) == ERROR_SUCCESS) {
        return ERROR_SUCCESS;
    }
    return RegCreateKeyExW(parent, name.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, kRegisterAccess, nullptr,
                           key.receive(), nullptr);
}

LONG registerEntries(HKEY parent, const std::vector<ScriptEntry>& entries) {
    for (const ScriptEntry& entry : entries) {
        if (entry.isValue) {
            const LONG result = setValue(parent, entry.name.c_str(), *entry.value);
            if (result != ERROR_SUCCESS) return result;
            continue;
        }
        if (entry.mark == KeyMark::ForceRemove && !isProtectedKeyName(entry.name)) {
            RegDeleteTreeW(parent, entry.name.c_str());  // a missing key is fine, and so is any failure
        }
        ScopedRegKey key;
        LONG result = openOrCreate(parent, entry.name, key);
        if (result != ERROR_SUCCESS) return result;
        if (entry.value) {
            result = setValue(key.get(), nullptr, *entry.value);
            if (result != ERROR_SUCCESS) return result;
        }
        result = registerEntries(key.get(), entry.children);
        if (result != ERROR_SUCCESS) return result;
    }
    return ERROR_SUCCESS;
}

// Whether the key's default value is `expected`, of the same type.
bool defaultValueIs(HKEY key, const ScriptValue& expected) {
    DWORD type = REG_NONE;
    DWORD size = 0;
    if (RegQueryValueExW(key, nullptr, nullptr, &type, nullptr, &size) != ERROR_SUCCESS) return false;
    if (expected.type == ScriptValue::Type::Dword) {
        DWORD number = 0;
        size = sizeof number;
        return type == REG_DWORD &&
               RegQueryValueExW(key, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(&number), &size) ==
                   ERROR_SUCCESS &&
               type == REG_DWORD && size == sizeof number && number == expected.number;
    }
    // A text much longer than the expected one is not it: never read whole.
    const DWORD expectedSize = static_cast<DWORD>((expected.text.size() + 1) * sizeof(wchar_t));
    if (type != REG_SZ || size > expectedSize + sizeof(wchar_t)) return false;
    std::wstring text(size / sizeof(wchar_t) + 1, L'\0');
    if (RegQueryValueExW(key, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(text.data()), &size) !=
            ERROR_SUCCESS ||
        type != REG_SZ) {
        return false;
    }
    text.resize(size / sizeof(wchar_t));
    while (!text.empty() && text.back() == L'\0') text.pop_back();
    return lstrcmpiW(text.c_str(), expected.text.c_str()) == 0;
}

bool hasSubkeys(HKEY key) {
    DWORD subkeys = 0;
    if (RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, nullptr, nullptr, nullptr,
                         nullptr, nullptr) != ERROR_SUCCESS) {
        return true;  // when in doubt, keep the key
    }
    return subkeys != 0;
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
        ScopedRegKey key;
        // Asks whether subkeys remain; values and the key itself are deleted
        // through handles of their own.
        LONG result = RegOpenKeyExW(parent, entry.name.c_str(), 0, KEY_QUERY_VALUE, key.receive());
        if (result == ERROR_FILE_NOT_FOUND) continue;  // nothing of it is there
        if (result != ERROR_SUCCESS) {
            if (fail(result)) return firstError;
            continue;
        }
        result = unregisterEntries(key.get(), entry.children, run);
        if (result != ERROR_SUCCESS && fail(result)) return firstError;
        if (entry.mark == KeyMark::NoRemove || hasSubkeys(key.get())) continue;
        key.reset();
        result = run.roots.deleteKey(run.root, parent, entry.name.c_str());
        if (result != ERROR_SUCCESS && result != ERROR_FILE_NOT_FOUND && fail(result)) return firstError;
    }
    return firstError;
}

bool holdsDefaults(HKEY parent, const std::vector<ScriptEntry>& entries) {
    for (const ScriptEntry& entry : entries) {
        if (entry.isValue) continue;
        ScopedRegKey key;
        if (RegOpenKeyExW(parent, entry.name.c_str(), 0, KEY_QUERY_VALUE, key.receive()) != ERROR_SUCCESS) {
            return false;
        }
        if (entry.value) {
            if (!defaultValueIs(key.get(), *entry.value)) return false;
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

LONG RootKeys::deleteKeyOfPlatform(RootKey, HKEY parent, const wchar_t* name) { return RegDeleteKeyW(parent, name); }

LONG RootKeys::deleteValueOfPlatform(RootKey, HKEY key, const wchar_t* name) {
    ScopedRegKey writable;
    const LONG result = RegOpenKeyExW(key, nullptr, 0, KEY_SET_VALUE, writable.receive());
    return result == ERROR_SUCCESS ? RegDeleteValueW(writable.get(), name) : result;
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
