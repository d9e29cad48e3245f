#include "installer/CommandLine.h"

#include "common/AsciiText.h"

std::wstring_view commandLineTail(std::wstring_view commandLine) {
    size_t i = 0;
    bool quoted = false;
    for (; i < commandLine.size(); ++i) {
        const wchar_t c = commandLine[i];
        if (c == L'\0') break;
        if (c == L'"') {
            quoted = !quoted;
        } else if (!quoted && c <= L' ') {
            break;
        }
    }
    while (i < commandLine.size() && commandLine[i] >= 1 && commandLine[i] <= 32) ++i;
    std::wstring_view tail = commandLine.substr(i);
    const size_t nul = tail.find(L'\0');
    return nul == std::wstring_view::npos ? tail : tail.substr(0, nul);
}

RunMode chooseRunMode(std::wstring_view tail) {
    if (tail.empty()) return RunMode::Usage;
    if (vontara::equalsIgnoringAsciiCase(tail, L"/install") ||
        vontara::equalsIgnoringAsciiCase(tail, L"/installsilent")) {
        return RunMode::RegisterAssociation;
    }
    if (vontara::equalsIgnoringAsciiCase(tail, L"/uninstall") ||
        vontara::equalsIgnoringAsciiCase(tail, L"/uninstallsilent")) {
        return RunMode::RemoveAssociation;
    }
    return RunMode::InstallPackage;
}

std::wstring stripPackagePathQuotes(std::wstring_view tail) {
    std::wstring path(tail);
    if (!path.empty() && path.front() == L'"') path.erase(0, 1);
    const size_t quote = path.find(L'"');
    if (quote != std::wstring::npos) path.resize(quote);
    return path;
}
