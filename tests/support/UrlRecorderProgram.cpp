// url_recorder.exe "OUTPUT" TEXT: appends one UTF-8 line to OUTPUT for every
// start: TEXT as it stands on the command line, without the quotes around it,
// then each argument after OUTPUT as the C runtime splits the command line,
// all separated by tabs, with backslash, tab, CR and LF written as \\, \t, \r
// and \n. The shell starts it as the handler of the lumbrel scheme (see
// UrlRecorder.h).
#include <windows.h>

#include <cstdlib>
#include <string>

#include "TextConversion.h"

namespace {

// The rest of the command line after its first token and the blanks behind it.
const wchar_t* skipToken(const wchar_t* line, std::wstring* token) {
    std::wstring text;
    if (*line == L'"') {
        for (++line; *line != L'\0' && *line != L'"'; ++line) text += *line;
        if (*line == L'"') ++line;
    } else {
        for (; *line != L'\0' && *line != L' ' && *line != L'\t'; ++line) text += *line;
    }
    while (*line == L' ' || *line == L'\t') ++line;
    if (token != nullptr) *token = text;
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
    const wchar_t* rest = skipToken(skipToken(GetCommandLineW(), nullptr), &output);
    std::wstring text = rest;
    if (text.size() >= 2 && text.front() == L'"' && text.back() == L'"') text = text.substr(1, text.size() - 2);
    text = escapedField(text);
    // How a handler that takes its arguments from the C runtime sees them.
    for (int i = 2; i < __argc; ++i) text += L'\t' + escapedField(__wargv[i]);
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
