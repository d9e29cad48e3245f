#include "UrlRecorder.h"

#include <gtest/gtest.h>

#include "ProcessRunner.h"
#include "RegistrySandbox.h"
#include "TextConversion.h"
#include "WindowDriver.h"

namespace testing_support {

namespace {

std::wstring fromUtf8(const std::string& bytes) {
    return vontara::wideFromCodePage(CP_UTF8, bytes).value_or(std::wstring());
}

}  // namespace

UrlRecorder::UrlRecorder(HKEY root, const std::wstring& classesPath)
    : root_(root),
      schemeKey_(classesPath.empty() ? L"lumbrel" : classesPath + L"\\lumbrel"),
      folder_(L"url-recorder"),
      outputPath_(folder_ / L"received.txt") {
    const std::wstring command = testing_support::quoted(testPath(L"url_recorder.exe")) + L" " +
                                testing_support::quoted(outputPath_) + L" \"%1\"";
    writeString(root_, schemeKey_, L"", L"URL:lumbrel");
    writeString(root_, schemeKey_, L"URL Protocol", L"");
    writeString(root_, schemeKey_ + L"\\shell\\open\\command", L"", command);
}

UrlRecorder::~UrlRecorder() { deleteTree(root_, schemeKey_); }

std::vector<std::vector<std::wstring>> UrlRecorder::records() const {
    std::vector<std::vector<std::wstring>> lines;
    // The recorder writes each line in one go while it holds the file alone;
    // a file that cannot be opened is being written.
    const std::wstring all = fromUtf8(readFileBytes(outputPath_));
    std::vector<std::wstring> fields(1);
    for (size_t i = 0; i < all.size(); ++i) {
        const wchar_t c = all[i];
        if (c == L'\n') {
            lines.push_back(fields);
            fields.assign(1, std::wstring());
        } else if (c == L'\t') {
            fields.emplace_back();
        } else if (c == L'\\' && i + 1 < all.size()) {
            const wchar_t next = all[++i];
            fields.back() += next == L't' ? L'\t' : next == L'r' ? L'\r' : next == L'n' ? L'\n' : next;
        } else {
            fields.back() += c;
        }
    }
    return lines;
}

std::vector<std::wstring> UrlRecorder::received() const {
    std::vector<std::wstring> texts;
    for (const std::vector<std::wstring>& fields : records()) texts.push_back(fields.front());
    return texts;
}

std::vector<std::vector<std::wstring>> UrlRecorder::receivedArguments() const {
    std::vector<std::vector<std::wstring>> arguments;
    for (const std::vector<std::wstring>& fields : records()) {
        arguments.emplace_back(fields.begin() + 1, fields.end());
    }
    return arguments;
}

bool UrlRecorder::waitForCount(size_t count, DWORD timeoutMs) const {
    return waitUntil([&] { return received().size() >= count; }, timeoutMs);
}

std::vector<std::wstring> UrlRecorder::settle(size_t count, DWORD graceMs) const {
    waitForCount(count);
    Sleep(graceMs);
    return received();
}

}  // namespace testing_support
