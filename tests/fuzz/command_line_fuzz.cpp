// The command-line split: the tail is a piece of the command line that runs
// to its end or to a NUL, and the package path is a piece of the tail.
#include <cstdint>
#include <string>
#include <string_view>

#include "installer/CommandLine.h"
#include "tests/fuzz/FuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::wstring commandLine = wideFromBytes(data, size);
    const std::wstring_view whole(commandLine);

    const std::wstring_view tail = commandLineTail(whole);
    FUZZ_CHECK(tail.data() >= whole.data() && tail.data() + tail.size() <= whole.data() + whole.size());
    const std::size_t start = static_cast<std::size_t>(tail.data() - whole.data());
    const std::size_t end = start + tail.size();
    FUZZ_CHECK(end == whole.size() || whole[end] == L'\0');
    FUZZ_CHECK(tail.find(L'\0') == std::wstring_view::npos);
    FUZZ_CHECK(tail.empty() || tail.front() < 1 || tail.front() > 32);
    // Behind another program name the tail is found again unchanged.
    FUZZ_CHECK(commandLineTail(L"skin.exe " + std::wstring(tail)) == tail);

    const RunMode mode = chooseRunMode(tail);
    FUZZ_CHECK((mode == RunMode::Usage) == tail.empty());
    if (mode == RunMode::RegisterAssociation || mode == RunMode::RemoveAssociation) {
        FUZZ_CHECK(tail.front() == L'/');
    }

    const std::wstring path = stripPackagePathQuotes(tail);
    FUZZ_CHECK(path.find(L'"') == std::wstring::npos);
    const std::wstring_view unquoted = !tail.empty() && tail.front() == L'"' ? tail.substr(1) : tail;
    FUZZ_CHECK(unquoted.substr(0, path.size()) == path);
    FUZZ_CHECK(path.size() == unquoted.size() || unquoted[path.size()] == L'"');
    FUZZ_CHECK(stripPackagePathQuotes(path) == path);
    return 0;
}
