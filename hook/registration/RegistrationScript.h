// The language of the hook's "REGISTRY" scripts: replacement expansion, the
// per-user rewrite of HKCR blocks, and parsing into a tree of keys and values.
// Plain text in, plain values out: no platform headers, so that the parser
// also builds with a host compiler, as its fuzz target in tests/fuzz does.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace registrar {

// HRESULTs, with the platform's numbers.
using Result = std::int32_t;
inline constexpr Result kOk = 0;
inline constexpr Result kFail = static_cast<Result>(0x80004005u);         // E_FAIL
inline constexpr Result kSyntaxError = static_cast<Result>(0x80020009u);  // DISP_E_EXCEPTION

// Longest replacement name; a longer one between two "%" gives kFail.
inline constexpr std::size_t kMaxReplacementName = 31;

struct Replacement {
    std::wstring name;
    std::wstring value;
};

// Expands "%name%" with the first replacement whose name matches
// (case-insensitively) and "%%" to "%". With perUser, every top-level block
// written "HKCR" becomes HKCU { Software { Classes { ... } } }.
Result preprocessScript(const std::wstring& text, const std::vector<Replacement>& replacements, bool perUser,
                        std::wstring& expanded);

enum class RootKey { ClassesRoot, CurrentUser, LocalMachine, Users, PerformanceData, DynData, CurrentConfig };

enum class KeyMark { None, NoRemove, ForceRemove };

struct ScriptValue {
    enum class Type { String, Dword };
    Type type = Type::String;
    std::wstring text;         // String
    std::uint32_t number = 0;  // Dword
};

struct ScriptEntry {
    bool isValue = false;  // a "Val" entry: a named value of the enclosing key
    std::wstring name;
    KeyMark mark = KeyMark::None;       // keys only
    std::optional<ScriptValue> value;   // a key's default value, or the named value's data
    std::vector<ScriptEntry> children;  // keys only
};

struct ScriptBlock {
    RootKey root = RootKey::ClassesRoot;
    std::vector<ScriptEntry> entries;
};

using Script = std::vector<ScriptBlock>;

// Parses an expanded text. On kSyntaxError the script is left empty.
Result parseScript(const std::wstring& text, Script& script);

// Both steps, as a script resource is processed.
Result prepareScript(const std::wstring& text, const std::vector<Replacement>& replacements, bool perUser,
                     Script& script);

// Names that ForceRemove never deletes.
bool isProtectedKeyName(const std::wstring& name);

}  // namespace registrar
