// The registry changes of one install or uninstall: each write remembered
// with what was there before, and the first failure among the steps. At a
// failure the caller either undoes what was written (latest first) or keeps
// it, and reports that first failure either way. What is already missing is
// removed, never a failure.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace vontara {

// Whether an error code only says that a key, value, file or folder is
// missing: removing it then has nothing to do.
bool isAbsence(LONG result);

// Which content keeps a key that removeKey finds.
enum class KeepKey {
    withSubkeys,  // its subkeys only: its values go with it
    withContent,  // any subkey or value
};

// Deletes root\path in `view` (a KEY_WOW64_* flag, or 0) unless it holds what
// `keep` names. ERROR_SUCCESS also when it is missing or kept. Takes no
// memory, so that an uninstall runs where none is left.
LONG removeKey(HKEY root, const wchar_t* path, REGSAM view, KeepKey keep);

class RegistryChanges {
public:
    enum class AtFailure { keep, undo };

    explicit RegistryChanges(AtFailure atFailure) : atFailure_(atFailure) {}
    RegistryChanges(const RegistryChanges&) = delete;
    RegistryChanges& operator=(const RegistryChanges&) = delete;

    // Sets the value `name` (null: the default value) of root\path in `view`,
    // creating the key and its missing parents. Its undo deletes a key that
    // this created and gives an existing key's value its earlier type and
    // data back, or deletes it when there was none; a value that could not be
    // read first stays as written. The result is noted.
    LONG setValue(HKEY root, const wchar_t* path, REGSAM view, const wchar_t* name, DWORD type, const void* data,
                  DWORD bytes);
    // A REG_SZ value with its terminating NUL.
    LONG setString(HKEY root, const wchar_t* path, REGSAM view, const wchar_t* name, std::wstring_view text);

    // A step of another kind that succeeded (a file written, a folder made)
    // and what undoes it.
    void remember(std::function<void()> undo);

    // Notes a step's result; the first failure is kept. Returns the result.
    LONG note(LONG result);
    // Notes a removal's result, where an absence is success.
    LONG noteRemoval(LONG result) { return note(isAbsence(result) ? ERROR_SUCCESS : result); }

    bool failed() const { return first_ != ERROR_SUCCESS; }
    // ERROR_SUCCESS, or the first failure noted.
    LONG firstFailure() const { return first_; }

    // After a failure, with AtFailure::undo, runs every remembered undo,
    // latest first, each as far as it goes; with AtFailure::keep, keeps what
    // was written. Returns the first failure.
    LONG finish();

private:
    AtFailure atFailure_;
    LONG first_ = ERROR_SUCCESS;
    std::vector<std::function<void()>> undos_;
};

}  // namespace vontara
