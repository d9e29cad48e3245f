// url_recorder.exe "OUTPUT" TEXT: appends TEXT, as it stands on the command
// line and without the quotes around it, as one UTF-8 line to OUTPUT. The
// shell starts it as the handler of the lumbrel scheme (see UrlRecorder.h).
#include <windows.h>

#include <string>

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

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    std::wstring output;
    const wchar_t* rest = skipToken(skipToken(GetCommandLineW(), nullptr), &output);
    std::wstring text = rest;
    if (text.size() >= 2 && text.front() == L'"' && text.back() == L'"') text = text.substr(1, text.size() - 2);
    text += L'\n';

    const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                         nullptr, nullptr);
    std::string bytes(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), bytes.data(), size, nullptr,
                        nullptr);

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
