// The registration-script language: a script that parses, printed back,
// parses to the same tree; a failed parse leaves nothing behind.
#include <cstdint>
#include <string>
#include <vector>

#include "tests/fuzz/FuzzInput.h"
#include "hook/registration/RegistrationScript.h"

using namespace registrar;

namespace {

const wchar_t* rootName(RootKey root) {
    switch (root) {
    case RootKey::ClassesRoot: return L"HKCR";
    case RootKey::CurrentUser: return L"HKEY_CURRENT_USER";
    case RootKey::LocalMachine: return L"HKLM";
    case RootKey::Users: return L"HKU";
    case RootKey::PerformanceData: return L"HKEY_PERFORMANCE_DATA";
    case RootKey::DynData: return L"HKDD";
    case RootKey::CurrentConfig: return L"HKCC";
    }
    return L"?";
}

// Every name and string quoted, so that none reads as a keyword.
std::wstring quoted(const std::wstring& text) {
    std::wstring result = L"'";
    for (wchar_t c : text) {
        result += c;
        if (c == L'\'') result += c;
    }
    return result + L"'";
}

void printValue(const ScriptValue& value, std::wstring& out) {
    if (value.type == ScriptValue::Type::String) {
        out += L"s " + quoted(value.text);
    } else {
        out += L"d " + std::to_wstring(value.number);
    }
}

void printEntries(const std::vector<ScriptEntry>& entries, std::wstring& out) {
    for (const ScriptEntry& entry : entries) {
        if (entry.isValue) {
            out += L"val " + quoted(entry.name) + L" = ";
            printValue(*entry.value, out);
        } else {
            if (entry.mark == KeyMark::NoRemove) out += L"NoRemove ";
            if (entry.mark == KeyMark::ForceRemove) out += L"ForceRemove ";
            out += quoted(entry.name);
            if (entry.value) {
                out += L" = ";
                printValue(*entry.value, out);
            }
            if (!entry.children.empty()) {
                out += L"\r\n{\r\n";
                printEntries(entry.children, out);
                out += L"}";
            }
        }
        out += L"\r\n";
    }
}

std::wstring print(const Script& script) {
    std::wstring out;
    for (const ScriptBlock& block : script) {
        out += rootName(block.root);
        out += L"\r\n{\r\n";
        printEntries(block.entries, out);
        out += L"}\r\n";
    }
    return out;
}

bool sameValue(const std::optional<ScriptValue>& a, const std::optional<ScriptValue>& b) {
    if (a.has_value() != b.has_value()) return false;
    if (!a) return true;
    if (a->type != b->type) return false;
    return a->type == ScriptValue::Type::String ? a->text == b->text : a->number == b->number;
}

bool sameEntries(const std::vector<ScriptEntry>& a, const std::vector<ScriptEntry>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i].isValue != b[i].isValue || a[i].name != b[i].name || a[i].mark != b[i].mark) return false;
        if (!sameValue(a[i].value, b[i].value) || !sameEntries(a[i].children, b[i].children)) return false;
    }
    return true;
}

bool sameScript(const Script& a, const Script& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i].root != b[i].root || !sameEntries(a[i].entries, b[i].entries)) return false;
    }
    return true;
}

}  // namespace

// The first byte chooses the per-user rewrite; the script follows as pairs of bytes.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const bool perUser = (data[0] & 1) != 0;
    const std::wstring text = wideFromBytes(data + 1, size - 1);

    Script script;
    const Result parsed = parseScript(text, script);
    FUZZ_CHECK(parsed == kOk || parsed == kSyntaxError);
    if (parsed != kOk) {
        FUZZ_CHECK(script.empty());
    } else {
        const std::wstring printed = print(script);
        Script again;
        FUZZ_CHECK(parseScript(printed, again) == kOk);
        FUZZ_CHECK(sameScript(script, again));
        FUZZ_CHECK(print(again) == printed);
    }

    const std::vector<Replacement> replacements = {{L"MODULE", L"C:\\a b\\x.dll"}, {L"CLSID", L"{0}"}};
    std::wstring expanded;
    const Result result = preprocessScript(text, replacements, perUser, expanded);
    FUZZ_CHECK(result == kOk || result == kSyntaxError || result == kFail);
    if (result == kOk && !perUser && text.find(L'%') == std::wstring::npos) FUZZ_CHECK(expanded == text);

    // Both steps at once give what the two steps give.
    Script prepared;
    Script direct;
    const Result expected = result == kOk ? parseScript(expanded, direct) : result;
    FUZZ_CHECK(prepareScript(text, replacements, perUser, prepared) == expected);
    FUZZ_CHECK(sameScript(prepared, direct));
    return 0;
}
