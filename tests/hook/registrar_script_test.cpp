// The registration script language as text: replacements, the per-user
// rewrite and the parse tree, with no registry involved.
#include <gtest/gtest.h>

#include <cwchar>
#include <string>
#include <vector>

#include "hook/registration/PerViewKeys.h"
#include "hook/registration/RegistrationScript.h"

namespace {

using namespace registrar;

const std::vector<Replacement> kReplacements = {
    {L"APPID", L"{07D1F248-BCA2-4257-8863-C9ACCFBAD83D}"},
    {L"Module", L"C:\\it''s\\Hook.dll"},
    {L"Module_Raw", L"raw"},
    {L"module", L"second entry of the same name"},
    {std::wstring(31, L'N'), L"thirty-one"},
};

const wchar_t* rootName(RootKey root) {
    switch (root) {
    case RootKey::ClassesRoot: return L"HKCR";
    case RootKey::CurrentUser: return L"HKCU";
    case RootKey::LocalMachine: return L"HKLM";
    case RootKey::Users: return L"HKU";
    case RootKey::PerformanceData: return L"HKPD";
    case RootKey::DynData: return L"HKDD";
    case RootKey::CurrentConfig: return L"HKCC";
    }
    return L"?";
}

// A compact picture of a tree: HKCR{NoRemove A=s:x{Val B=d:34;C}}.
std::wstring render(const std::vector<ScriptEntry>& entries);

std::wstring render(const ScriptEntry& entry) {
    std::wstring text;
    if (entry.isValue) text += L"Val ";
    if (entry.mark == KeyMark::NoRemove) text += L"NoRemove ";
    if (entry.mark == KeyMark::ForceRemove) text += L"ForceRemove ";
    text += entry.name;
    if (entry.value) {
        text += entry.value->type == ScriptValue::Type::String ? L"=s:" + entry.value->text
                                                               : L"=d:" + std::to_wstring(entry.value->number);
    }
    if (!entry.children.empty()) text += L"{" + render(entry.children) + L"}";
    return text;
}

std::wstring render(const std::vector<ScriptEntry>& entries) {
    std::wstring text;
    for (const ScriptEntry& entry : entries) {
        if (!text.empty()) text += L";";
        text += render(entry);
    }
    return text;
}

std::wstring render(const Script& script) {
    std::wstring text;
    for (const ScriptBlock& block : script) text += rootName(block.root) + (L"{" + render(block.entries) + L"}");
    return text;
}

struct ParseCase {
    const wchar_t* script;
    Result result;
    const wchar_t* tree;  // on success
};

class ScriptParsing : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ScriptParsing, GivesTheTreeOrTheError) {
    const ParseCase& c = GetParam();
    Script script;
    EXPECT_EQ(prepareScript(c.script, kReplacements, false, script), c.result) << c.script;
    EXPECT_EQ(render(script), c.result == kOk ? c.tree : L"") << c.script;
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Failures, ScriptParsing,
    ::testing::Values(
        // Root name not in the list, or quoted.
        ParseCase{L"HKCX\r\n{\r\n}\r\n", kSyntaxError, L""},
        ParseCase{L"'HKCR' { }", kSyntaxError, L""},
        ParseCase{L"HKLM { A } HKEY_CLASSES { B }", kSyntaxError, L""},
        // "{" missing after a root.
        ParseCase{L"HKCR A { }", kSyntaxError, L""},
        ParseCase{L"HKCR", kSyntaxError, L""},
        ParseCase{L"HKCR {A}", kSyntaxError, L""},  // "{A}" is one token
        // "=" missing after a value name.
        ParseCase{L"HKCR { A { Val Name s 'x' } }", kSyntaxError, L""},
        ParseCase{L"HKCR { A { Val Name } }", kSyntaxError, L""},
        // A key name with a backslash, with or without a keyword or quotes.
        ParseCase{L"HKCR { A\\B }", kSyntaxError, L""},
        ParseCase{L"HKCR { ForceRemove 'A\\B' }", kSyntaxError, L""},
        // Unknown type letter, a type word, a type without value.
        ParseCase{L"HKCR { A = x 'v' }", kSyntaxError, L""},
        ParseCase{L"HKCR { A = sz 'v' }", kSyntaxError, L""},
        ParseCase{L"HKCR { A { Val V = b 00 } }", kSyntaxError, L""},
        ParseCase{L"HKCR { A = s", kSyntaxError, L""},
        // A number that is not decimal text.
        ParseCase{L"HKCR { A { Val V = d 0x22 } }", kSyntaxError, L""},
        ParseCase{L"HKCR { A { Val V = d 4294967296 } }", kSyntaxError, L""},
        // The text ends inside a block.
        ParseCase{L"HKCR { A { B }", kSyntaxError, L""},
        ParseCase{L"HKCR { NoRemove", kSyntaxError, L""},
        // The text ends inside a quoted text.
        ParseCase{L"HKCR { A = s 'unterminated }\r\n", kSyntaxError, L""},
        ParseCase{L"HKCR { A = s 'it''s }", kSyntaxError, L""},
        // Punctuation where a name belongs.
        ParseCase{L"HKCR { = s 'x' }", kSyntaxError, L""},
        ParseCase{L"HKCR { NoRemove { } }", kSyntaxError, L""},
        // "%" without its closing "%", and names that are not in the list.
        ParseCase{L"HKCR { A = s '%MODULE }", kSyntaxError, L""},
        ParseCase{L"HKCR { A = s '%Modul%' }", kSyntaxError, L""},
        ParseCase{L"HKCR { A = s '% APPID%' }", kSyntaxError, L""},
        ParseCase{L"HKCR { %NNNNNNNNNNNNNNNNNNNNNNNNNNNNNN% }", kSyntaxError, L""},  // 30 characters
        // A name longer than 31 characters, known or not, is E_FAIL.
        ParseCase{L"HKCR { %NNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNN% }", kFail, L""},  // 32 characters
        ParseCase{L"HKCR { %This_name_is_much_longer_than_the_limit% }", kFail, L""}));
// clang-format on

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Successes, ScriptParsing,
    ::testing::Values(
        ParseCase{L"", kOk, L""},
        ParseCase{L" \r\n\t", kOk, L""},
        ParseCase{L"HKCR\r\n{\r\n}\r\n", kOk, L"HKCR{}"},
        // Every root name, short and long, in any case.
        ParseCase{L"hkcr { } HkCu { } HKLM { } HKU { } HKPD { } HKDD { } HKCC { }", kOk,
                  L"HKCR{}HKCU{}HKLM{}HKU{}HKPD{}HKDD{}HKCC{}"},
        ParseCase{L"HKEY_CLASSES_ROOT { } hkey_current_user { } HKEY_LOCAL_MACHINE { } HKEY_USERS { } "
                  L"HKEY_PERFORMANCE_DATA { } HKEY_DYN_DATA { } HKEY_CURRENT_CONFIG { }",
                  kOk, L"HKCR{}HKCU{}HKLM{}HKU{}HKPD{}HKDD{}HKCC{}"},
        // Keywords in any case; a quoted keyword is a plain name.
        ParseCase{L"HKCR { noremove A { forceremove B val C = S 'x' VAL D = D 34 } 'NoRemove' 'Val' }", kOk,
                  L"HKCR{NoRemove A{ForceRemove B;Val C=s:x;Val D=d:34};NoRemove;Val}"},
        // Defaults, nested blocks, quoted names with blanks, doubled quotes.
        ParseCase{L"HKCU\r\n{\r\n\tNoRemove 'Internet Explorer'\r\n\t{\r\n\t\tForceRemove 'Download with "
                  L"&Vontara' = s 'res://x/3000'\r\n\t\t{\r\n\t\t\tval Contexts = d 34\r\n\t\t}\r\n\t}\r\n}\r\n",
                  kOk, L"HKCU{NoRemove Internet Explorer{ForceRemove Download with &Vontara=s:res://x/3000{Val "
                       L"Contexts=d:34}}}"},
        ParseCase{L"HKCR { 'it''s' = s '''quoted''' '' = s '' }", kOk, L"HKCR{it's=s:'quoted';=s:}"},
        // A quoted text ends the token; braces inside it are text.
        ParseCase{L"HKCR { 'A'{ 'B}' } }", kOk, L"HKCR{A{B}}}"},
        ParseCase{L"HKCR { {0EEDB912-C5FA-486F-8334-57288578C627} = s '{x}' }", kOk,
                  L"HKCR{{0EEDB912-C5FA-486F-8334-57288578C627}=s:{x}}"},
        ParseCase{L"HKCR { A { Val V = d 0 Val W = d 4294967295 } }", kOk, L"HKCR{A{Val V=d:0;Val W=d:4294967295}}"},
        // Replacements: any case, the first entry of a name wins, inside and
        // outside quotes; "%%" is one "%"; a known 31-character name.
        ParseCase{L"HKCR { %appid% = s '%MODULE%' B = s '%Module_Raw%%%' }", kOk,
                  L"HKCR{{07D1F248-BCA2-4257-8863-C9ACCFBAD83D}=s:C:\\it's\\Hook.dll;B=s:raw%}"},
        ParseCase{L"HKCR { A = s '100%% %nnnnnnnnnnnnnnnnnnnnnnnnnnnnnnn%' }", kOk,
                  L"HKCR{A=s:100% thirty-one}"}));
// clang-format on

TEST(ScriptReplacements, ExpandEverywhereAndLeaveTheRestAlone) {
    std::wstring expanded;
    ASSERT_EQ(preprocessScript(L"HKCR {\r\n\t%APPID%\t'%%%Module%'\r\n}", kReplacements, false, expanded), kOk);
    EXPECT_EQ(expanded, L"HKCR {\r\n\t{07D1F248-BCA2-4257-8863-C9ACCFBAD83D}\t'%C:\\it''s\\Hook.dll'\r\n}");
}

TEST(ScriptReplacements, NothingIsWrittenOnAFailure) {
    std::wstring expanded = L"old";
    EXPECT_EQ(preprocessScript(L"HKCR { %UNKNOWN% }", kReplacements, false, expanded), kSyntaxError);
    Script script = {ScriptBlock{}};
    EXPECT_EQ(prepareScript(L"HKCR { %UNKNOWN% }", kReplacements, false, script), kSyntaxError);
    EXPECT_TRUE(script.empty());
}

// The per-user rewrite: the script's top-level HKCR blocks, and only those,
// register under the user's classes.
struct RewriteCase {
    const char* label;
    const wchar_t* script;
    const wchar_t* registered;  // the parsed script, rendered
};

class PerUserRewrite : public ::testing::TestWithParam<RewriteCase> {};

TEST_P(PerUserRewrite, MovesOnlyTopLevelHkcrBlocks) {
    const RewriteCase& c = GetParam();
    Script script;
    ASSERT_EQ(prepareScript(c.script, kReplacements, true, script), kOk) << c.label;
    EXPECT_EQ(render(script), c.registered) << c.label;
    // Without the switch the text only has its replacements expanded.
    std::wstring machineWide;
    ASSERT_EQ(preprocessScript(c.script, kReplacements, false, machineWide), kOk) << c.label;
    std::wstring plain = c.script;
    EXPECT_EQ(machineWide, plain) << c.label;
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Texts, PerUserRewrite,
    ::testing::Values(
        RewriteCase{"one block", L"HKCR\r\n{\r\n\tA\r\n}\r\n", L"HKCU{Software{Classes{A}}}"},
        RewriteCase{"nested blocks close only at depth 0", L"HKCR { A { B { C } } D { } }",
                    L"HKCU{Software{Classes{A{B{C}};D}}}"},
        RewriteCase{"every top-level HKCR block", L"HKCR { A }\r\nHKLM { B }\r\nHKCR { C }",
                    L"HKCU{Software{Classes{A}}}HKLM{B}HKCU{Software{Classes{C}}}"},
        RewriteCase{"braces in quoted texts do not count", L"HKCR { A = s '}' B = s '{{' 'C''}' } HKLM { }",
                    L"HKCU{Software{Classes{A=s:};B=s:{{;C'}}}}HKLM{}"},
        RewriteCase{"braces inside bare tokens do count",
                    L"HKCR { {0EEDB912-C5FA-486F-8334-57288578C627} }",
                    L"HKCU{Software{Classes{{0EEDB912-C5FA-486F-8334-57288578C627}}}}"},
        RewriteCase{"an apostrophe inside a bare name opens no quoted text", L"HKCR { it's { B } }",
                    L"HKCU{Software{Classes{it's{B}}}}"},
        RewriteCase{"HKCR inside a block or a quoted text stays", L"HKLM { HKCR = s 'HKCR' { 'HKCR' } }",
                    L"HKLM{HKCR=s:HKCR{HKCR}}"},
        RewriteCase{"other roots and spellings stay",
                    L"HKEY_CLASSES_ROOT { A } hkcr { B } HkCr { C } HKLM { D } HKCU { E }",
                    L"HKCR{A}HKCR{B}HKCR{C}HKLM{D}HKCU{E}"}));
// clang-format on

// A module path may hold braces: its value is copied, never counted, so the
// block stays whole under the user's classes (HKLM here is a key's name).
TEST(PerUserRewrite, ReplacementValuesAreNotCounted) {
    const std::vector<Replacement> braces = {{L"CLOSE", L"} HKLM {"}};
    Script script;
    ASSERT_EQ(prepareScript(L"HKCR { A %CLOSE% B }", braces, true, script), kOk);
    EXPECT_EQ(render(script), L"HKCU{Software{Classes{A};HKLM{B}}}");
}

TEST(PerUserRewrite, ParsesAsTheBlockUnderSoftwareClasses) {
    Script script;
    ASSERT_EQ(prepareScript(L"HKCR\r\n{\r\n\tNoRemove AppID\r\n\t{\r\n\t\t%APPID% = s 'KemraWebHook'\r\n\t}\r\n}"
                            L"\r\nHKLM\r\n{\r\n\tA\r\n}\r\n",
                            kReplacements, true, script),
              kOk);
    EXPECT_EQ(render(script),
              L"HKCU{Software{Classes{NoRemove AppID{{07D1F248-BCA2-4257-8863-C9ACCFBAD83D}=s:KemraWebHook}}}}"
              L"HKLM{A}");
}

TEST(ProtectedNames, ForceRemoveSparesSystemKeysInAnyCase) {
    for (const wchar_t* name : {L"AppID", L"clsid", L"Component Categories", L"FILETYPE", L"Interface", L"Hardware",
                                L"Mime", L"SAM", L"Security", L"SYSTEM", L"software", L"TypeLib"}) {
        EXPECT_TRUE(isProtectedKeyName(name)) << std::string(name, name + wcslen(name));
    }
    for (const wchar_t* name : {L"AppIDs", L"CLSID ", L"Vontara.KemraWebHook", L"Programmable", L""}) {
        EXPECT_FALSE(isProtectedKeyName(name)) << std::string(name, name + wcslen(name));
    }
}

struct PerViewCase {
    const char* label;
    const wchar_t* script;
    bool perUser;
    const wchar_t* part;
    const wchar_t* shared;  // the rest
};

class PerViewPart : public ::testing::TestWithParam<PerViewCase> {};

TEST_P(PerViewPart, KeepsOnlyTheClassKeysAndHklm) {
    const PerViewCase& c = GetParam();
    Script script;
    ASSERT_EQ(prepareScript(c.script, kReplacements, c.perUser, script), kOk) << c.label;
    EXPECT_EQ(render(perViewPart(script)), c.part) << c.label;
}

TEST_P(PerViewPart, TheSharedPartIsTheRestWithoutHklm) {
    const PerViewCase& c = GetParam();
    Script script;
    ASSERT_EQ(prepareScript(c.script, kReplacements, c.perUser, script), kOk) << c.label;
    EXPECT_EQ(render(sharedPart(script)), c.shared) << c.label;
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Scripts, PerViewPart,
    ::testing::Values(
        PerViewCase{"ProgIDs and AppIDs go, CLSID stays with its marks and values",
                    L"HKCR { ForceRemove P = s 'x' { CLSID = s 'c' } NoRemove AppID { A } "
                    L"NoRemove CLSID { ForceRemove K = s 'k' { Val AppID = s 'a' } } }",
                    false, L"HKCR{NoRemove CLSID{ForceRemove K=s:k{Val AppID=s:a}}}",
                    L"HKCR{ForceRemove P=s:x{CLSID=s:c};NoRemove AppID{A}}"},
        PerViewCase{"the name CLSID in any case, never a value named so",
                    L"HKCR { clsid { K } Val CLSID = s 'v' CLSIDs }", false, L"HKCR{clsid{K}}",
                    L"HKCR{Val CLSID=s:v;CLSIDs}"},
        PerViewCase{"a block with nothing of a view goes", L"HKCR { NoRemove AppID { A } } HKLM { B }", false,
                    L"HKLM{B}", L"HKCR{NoRemove AppID{A}}"},
        PerViewCase{"HKLM stays whole, HKCU's menu entry and other roots go",
                    L"HKLM { NoRemove Software { X } } HKCU { NoRemove Software { Microsoft { M } } } HKU { U }",
                    false, L"HKLM{NoRemove Software{X}}", L"HKCU{NoRemove Software{Microsoft{M}}}HKU{U}"},
        PerViewCase{"per user only Software\\Classes\\CLSID of HKCU stays",
                    L"HKCR { P { CLSID } CLSID { K } } HKCU { NoRemove Software { Microsoft { M } } }", true,
                    L"HKCU{Software{Classes{CLSID{K}}}}",
                    L"HKCU{Software{Classes{P{CLSID}}}}HKCU{NoRemove Software{Microsoft{M}}}"}));
// clang-format on

}  // namespace
