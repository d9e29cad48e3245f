// url_recorder.exe TEXT: appends one UTF-8 line to received.txt beside the
// program for every start: TEXT as it stands on the command line, without the
// quotes around it, the number of arguments as the C runtime splits the wide
// command line, those arguments, then the arguments as the C runtime splits
// the ANSI command line (read back through the ANSI code page), all separated
// by tabs, with backslash, tab, CR and LF written as \\, \t, \r
// and \n. The shell starts it as the handler of the lumbrel scheme (see
// UrlRecorder.h).
#include <windows.h>

#include <cstdlib>
#include <string>

#include "common/ModulePath.h"
#include "common/TextConversion.h"

// The C runtime's split of the ANSI command line, which a program with an
// ANSI main receives; this program's own entry point is the wide one.
extern "C" int __cdecl __getmainargs(int* argc, char*** argv, char*** env, int expandWildcards, void* startInfo);

namespace {

// The rest of the command line after its first token and the blanks behind it.
const wchar_t* skipToken(const wchar_t* line) {
    if (*line == L'"') {
        ++line;
        while (*line != L'\0' && *line != L'"') ++line;
        if (*line == L'"') ++line;
    } else {
        while (*line != L'\0' && *line != L' ' && *line != L'\t') ++line;
    }
    while (*line == L' ' || *line == L'\t') ++line;
    return line;
}

// The text with the separators of a line escaped.
std::wstring escapedField(const std::wstring& text) {
    std::wstring field;
    for (wchar_t c : text) {
        switch (c) {
        case L'\\': field += L"\\\\"; break;
        case L'\t': field += L"\\t"; break;
        case L'\r': field += L"\\r"; break;
        case L'\n': field += L"\\n"; break;
        default: field += c; break;
        }
    }
    return field;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    std::wstring output;
    if (vontara::getModulePath(nullptr, output) != ERROR_SUCCESS) return 4;
    output = output.substr(0, output.rfind(L'\\') + 1) + L"received.txt";
    std::wstring text = skipToken(GetCommandLineW());
    if (text.size() >= 2 && text.front() == L'"' && text.back() == L'"') text = text.substr(1, text.size() - 2);
    text = escapedField(text);
    // How a handler that takes its arguments from the C runtime sees them.
    text += L'\t' + std::to_wstring(__argc > 1 ? __argc - 1 : 0);
    for (int i = 1; i < __argc; ++i) text += L'\t' + escapedField(__wargv[i]);
    int ansiCount = 0;
    char** ansiArguments = nullptr;
    char** environment = nullptr;
    int startInfo = 0;
    if (__getmainargs(&ansiCount, &ansiArguments, &environment, 0, &startInfo) == 0) {
        for (int i = 1; i < ansiCount; ++i) {
            text += L'\t' + escapedField(vontara::wideFromCodePage(CP_ACP, ansiArguments[i]).value_or(L"?"));
        }
    }
    text += L'\n';

    const std::string bytes = vontara::utf8FromWide(text);

    // Several recorders may run at once: each waits for the file to itself.
    for (int attempt = 0; attempt < 500; ++attempt) {
        HANDLE file = CreateFileW(output.c_str(), FILE_APPEND_DATA, 0, nullptr, OPEN_ALWAYS, 0, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            DWORD written = 0;
            const BOOL ok = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
            CloseHandle(file);
            return ok && written == bytes.size() ? 0 : 1;
        }
        if (GetLastError() != ERROR_SHARING_VIOLATION) return 2;
        Sleep(10);
    }
    return 3;
}
