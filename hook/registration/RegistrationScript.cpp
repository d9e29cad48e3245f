#include "hook/registration/RegistrationScript.h"

#include <cstddef>

#include "common/AsciiText.h"

namespace registrar {

namespace {

constexpr wchar_t kUserClassesOpen[] = L"HKCU\r\n{\tSoftware\r\n\t{\r\n\t\tClasses";
constexpr wchar_t kUserClassesClose[] = L"\r\n\t}\r\n}\r\n";

bool isSpace(wchar_t c) { return c == L' ' || c == L'\t' || c == L'\r' || c == L'\n'; }

// Keywords, root and replacement names fold A to Z only.
using vontara::equalsIgnoringAsciiCase;

const Replacement* findReplacement(const std::vector<Replacement>& replacements, const std::wstring& name) {
    for (const Replacement& replacement : replacements) {
        if (equalsIgnoringAsciiCase(replacement.name, name)) return &replacement;
    }
    return nullptr;
}

struct Token {
    std::wstring text;
    bool quoted = false;  // a quoted text is never a keyword or punctuation
};

Result tokenize(const std::wstring& text, std::vector<Token>& tokens) {
    std::size_t i = 0;
    const std::size_t n = text.size();
    while (true) {
        while (i < n && isSpace(text[i])) ++i;
        if (i == n) return kOk;
        Token token;
        if (text[i] == L'\'') {
            token.quoted = true;
            ++i;
            while (true) {
                if (i == n) return kSyntaxError;  // the text ends inside a quoted text
                if (text[i] == L'\'') {
                    if (i + 1 < n && text[i + 1] == L'\'') {
                        token.text += L'\'';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                token.text += text[i++];
            }
        } else {
            while (i < n && !isSpace(text[i])) token.text += text[i++];
        }
        tokens.push_back(std::move(token));
    }
}

struct RootName {
    const wchar_t* shortName;
    const wchar_t* longName;
    RootKey root;
};

constexpr RootName kRootNames[] = {
    {L"HKCR", L"HKEY_CLASSES_ROOT", RootKey::ClassesRoot},
    {L"HKCU", L"HKEY_CURRENT_USER", RootKey::CurrentUser},
    {L"HKLM", L"HKEY_LOCAL_MACHINE", RootKey::LocalMachine},
    {L"HKU", L"HKEY_USERS", RootKey::Users},
    {L"HKPD", L"HKEY_PERFORMANCE_DATA", RootKey::PerformanceData},
    {L"HKDD", L"HKEY_DYN_DATA", RootKey::DynData},
    {L"HKCC", L"HKEY_CURRENT_CONFIG", RootKey::CurrentConfig},
};

// Recursive descent over the token list; every error is a syntax error.
class Parser {
public:
    explicit Parser(const std::vector<Token>& tokens) : tokens_(tokens) {}

    bool parse(Script& script) {
        while (pos_ < tokens_.size()) {
            const Token& rootToken = tokens_[pos_++];
            ScriptBlock block;
            if (!rootFromName(rootToken, block.root)) return false;
            if (!take(L"{")) return false;
            if (!parseEntries(block.entries)) return false;
            script.push_back(std::move(block));
        }
        return true;
    }

private:
    static bool rootFromName(const Token& token, RootKey& root) {
        if (token.quoted) return false;
        for (const RootName& name : kRootNames) {
            if (equalsIgnoringAsciiCase(token.text, name.shortName) ||
                equalsIgnoringAsciiCase(token.text, name.longName)) {
                root = name.root;
                return true;
            }
        }
        return false;
    }

    bool at(const wchar_t* punctuation) const {
        return pos_ < tokens_.size() && !tokens_[pos_].quoted && tokens_[pos_].text == punctuation;
    }

    bool take(const wchar_t* punctuation) {
        if (!at(punctuation)) return false;
        ++pos_;
        return true;
    }

    bool isKeyword(const Token& token, const wchar_t* keyword) const {
        return !token.quoted && equalsIgnoringAsciiCase(token.text, keyword);
    }

    bool isPunctuation(const Token& token) const {
        return !token.quoted && (token.text == L"{" || token.text == L"}" || token.text == L"=");
    }

    // Entries up to and including the closing "}".
    bool parseEntries(std::vector<ScriptEntry>& entries) {
        while (true) {
            if (pos_ == tokens_.size()) return false;  // the text ends inside a block
            if (take(L"}")) return true;
            ScriptEntry entry;
            const Token* token = &tokens_[pos_++];
            if (isKeyword(*token, L"Val")) {
                entry.isValue = true;
                if (pos_ == tokens_.size() || isPunctuation(tokens_[pos_])) return false;
                entry.name = tokens_[pos_++].text;
                if (!take(L"=")) return false;
                entry.value.emplace();
                if (!parseData(*entry.value)) return false;
                entries.push_back(std::move(entry));
                continue;
            }
            if (isKeyword(*token, L"NoRemove") || isKeyword(*token, L"ForceRemove")) {
                entry.mark = isKeyword(*token, L"NoRemove") ? KeyMark::NoRemove : KeyMark::ForceRemove;
                if (pos_ == tokens_.size()) return false;
                token = &tokens_[pos_++];
            }
            if (isPunctuation(*token)) return false;
            if (token->text.find(L'\\') != std::wstring::npos) return false;  // one level per key
            entry.name = token->text;
            if (take(L"=")) {
                entry.value.emplace();
                if (!parseData(*entry.value)) return false;
            }
            if (take(L"{") && !parseEntries(entry.children)) return false;
            entries.push_back(std::move(entry));
        }
    }

    // A type letter and its value.
    bool parseData(ScriptValue& value) {
        if (pos_ + 2 > tokens_.size()) return false;
        const Token& type = tokens_[pos_++];
        const Token& data = tokens_[pos_++];
        if (type.quoted || type.text.size() != 1) return false;
        switch (vontara::foldAsciiLower(type.text[0])) {
        case L's':
            value.type = ScriptValue::Type::String;
            value.text = data.text;
            return true;
        case L'd': value.type = ScriptValue::Type::Dword; return parseDecimal(data.text, value.number);
        default: return false;
        }
    }

    static bool parseDecimal(const std::wstring& text, std::uint32_t& number) {
        if (text.empty()) return false;
        std::uint64_t result = 0;
        for (wchar_t c : text) {
            if (c < L'0' || c > L'9') return false;
            result = result * 10 + static_cast<std::uint64_t>(c - L'0');
            if (result > 0xFFFFFFFFu) return false;
        }
        number = static_cast<std::uint32_t>(result);
        return true;
    }

    const std::vector<Token>& tokens_;
    std::size_t pos_ = 0;
};

}  // namespace

bool isProtectedKeyName(const std::wstring& name) {
    static const wchar_t* const kProtected[] = {L"AppID",    L"CLSID",     L"Component Categories",
                                                L"FileType", L"Interface", L"Hardware",
                                                L"Mime",     L"SAM",       L"SECURITY",
                                                L"SYSTEM",   L"Software",  L"TypeLib"};
    for (const wchar_t* protectedName : kProtected) {
        if (equalsIgnoringAsciiCase(name, protectedName)) return true;
    }
    return false;
}

Result preprocessScript(const std::wstring& text, const std::vector<Replacement>& replacements, bool perUser,
                        std::wstring& expanded) {
    expanded.clear();
    // The rewrite follows the braces of the script's own text: replacement
    // values are copied as they are and never counted.
    int depth = 0;
    bool inQuote = false;
    bool atTokenStart = true;
    bool inUserClasses = false;
    const std::size_t n = text.size();
    std::size_t i = 0;
    while (i < n) {
        const wchar_t c = text[i];
        if (perUser && !inQuote && depth == 0 && text.compare(i, 4, L"HKCR") == 0) {
            expanded += kUserClassesOpen;
            inUserClasses = true;
            atTokenStart = false;
            i += 4;
            continue;
        }
        if (c == L'%') {
            if (i + 1 < n && text[i + 1] == L'%') {
                expanded += L'%';
                i += 2;
                atTokenStart = false;
                continue;
            }
            const std::size_t close = text.find(L'%', i + 1);
            if (close == std::wstring::npos) return kSyntaxError;
            const std::size_t length = close - i - 1;
            if (length > kMaxReplacementName) return kFail;
            const Replacement* replacement = findReplacement(replacements, text.substr(i + 1, length));
            if (replacement == nullptr) return kSyntaxError;
            expanded += replacement->value;
            i = close + 1;
            atTokenStart = false;
            continue;
        }
        if (inQuote) {
            if (c == L'\'') {
                if (i + 1 < n && text[i + 1] == L'\'') {
                    expanded += L"''";
                    i += 2;
                    continue;
                }
                inQuote = false;
            }
        } else if (c == L'\'' && atTokenStart) {
            inQuote = true;
        } else if (c == L'{') {
            ++depth;
        } else if (c == L'}') {
            --depth;
            if (depth == 0 && inUserClasses) {
                expanded += kUserClassesClose;
                inUserClasses = false;
            }
        }
        atTokenStart = !inQuote && isSpace(c);
        expanded += c;
        ++i;
    }
    return kOk;
}

Result parseScript(const std::wstring& text, Script& script) {
    script.clear();
    std::vector<Token> tokens;
    if (tokenize(text, tokens) != kOk) return kSyntaxError;
    Parser parser(tokens);
    if (!parser.parse(script)) {
        script.clear();
        return kSyntaxError;
    }
    return kOk;
}

Result prepareScript(const std::wstring& text, const std::vector<Replacement>& replacements, bool perUser,
                     Script& script) {
    script.clear();
    std::wstring expanded;
    const Result result = preprocessScript(text, replacements, perUser, expanded);
    if (result != kOk) return result;
    return parseScript(expanded, script);
}

}  // namespace registrar
