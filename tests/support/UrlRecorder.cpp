#include "UrlRecorder.h"

#include <gtest/gtest.h>

#include "ProcessRunner.h"
#include "RegistrySandbox.h"
#include "WindowDriver.h"

namespace testing_support {

namespace {

std::wstring fromUtf8(const std::string& bytes) {
    if (bytes.empty()) return std::wstring();
    const int length = MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
    std::wstring text(static_cast<size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(bytes.size()), text.data(), length);
    return text;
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

std::vector<std::wstring> UrlRecorder::received() const {
    std::vector<std::wstring> texts;
    // The recorder writes each text in one go while it holds the file alone;
    // a file that cannot be opened is being written.
    const std::wstring all = fromUtf8(readFileBytes(outputPath_));
    size_t start = 0;
    for (size_t end = all.find(L'\n'); end != std::wstring::npos; end = all.find(L'\n', start)) {
        texts.push_back(all.substr(start, end - start));
        start = end + 1;
    }
    return texts;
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
