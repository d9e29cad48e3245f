// kit_report PROGRAMS RESULTS REPORT ELEVATED: writes the Windows kit's
// report.txt from the JUnit files that run-tests.cmd had each test program
// write. PROGRAMS is the kit's list ("NAME RELATIVE-PATH" per line), RESULTS
// the folder with NAME.xml and NAME.exit (kit_run's note of how it ended) of each,
// ELEVATED 1 or 0 as the runner found it. Exits 1 when anything failed.
// A program of its own rather than more cmd: reading XML in cmd's for loops
// could not tell a missing file from a cut-short one, nor decode a message.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/kit/GtestResults.h"

namespace {

bool readFile(const std::wstring& path, std::string& text) {
    std::ifstream in(path.c_str(), std::ios::binary);
    if (!in) return false;
    std::ostringstream contents;
    contents << in.rdbuf();
    text = contents.str();
    return true;
}

std::wstring widened(const std::string& ascii) { return std::wstring(ascii.begin(), ascii.end()); }

// Windows' own version (RtlGetVersion is not shimmed as GetVersionEx is),
// and Wine's when the kit runs there.
std::string systemLine() {
    std::string line = "Windows";
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    using RtlGetVersionFn = LONG(WINAPI*)(OSVERSIONINFOW*);
    using WineVersionFn = const char*(CDECL*)();
    auto getVersion =
        ntdll ? reinterpret_cast<RtlGetVersionFn>(reinterpret_cast<void*>(GetProcAddress(ntdll, "RtlGetVersion")))
              : nullptr;
    OSVERSIONINFOW info = {};
    info.dwOSVersionInfoSize = sizeof info;
    if (getVersion && getVersion(&info) == 0) {
        line += " " + std::to_string(info.dwMajorVersion) + "." + std::to_string(info.dwMinorVersion) + "." +
                std::to_string(info.dwBuildNumber);
    }
    auto wineVersion =
        ntdll ? reinterpret_cast<WineVersionFn>(reinterpret_cast<void*>(GetProcAddress(ntdll, "wine_get_version")))
              : nullptr;
    if (wineVersion) line += std::string(" (under Wine ") + wineVersion() + ")";
    return line;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 5) {
        std::fputs("usage: kit_report PROGRAMS RESULTS REPORT ELEVATED\n", stderr);
        return 2;
    }
    const std::wstring resultsFolder = argv[2];
    std::string list;
    if (!readFile(argv[1], list)) {
        std::fputs("kit_report: cannot read the list of programs\n", stderr);
        return 2;
    }

    std::vector<std::string> lines;
    int programs = 0, passed = 0, failed = 0, skipped = 0;
    std::istringstream entries(list);
    std::string entry;
    while (std::getline(entries, entry)) {
        if (!entry.empty() && entry.back() == '\r') entry.pop_back();
        const std::string name = entry.substr(0, entry.find(' '));
        if (name.empty()) continue;
        ++programs;
        std::string xml, exitText;
        const bool haveXml = readFile(resultsFolder + L"\\" + widened(name) + L".xml", xml);
        if (!readFile(resultsFolder + L"\\" + widened(name) + L".exit", exitText)) exitText.clear();
        const kit::RunEnd end = kit::parseExitFile(exitText);
        for (const std::string& line : kit::reportLines(name, haveXml ? &xml : nullptr, end.exitCode, end.runFailure)) {
            if (line.rfind("passed ", 0) == 0) ++passed;
            if (line.rfind("failed ", 0) == 0) ++failed;
            if (line.rfind("skipped ", 0) == 0) ++skipped;
            lines.push_back(line);
        }
    }

    std::ofstream report(argv[3], std::ios::binary | std::ios::trunc);
    std::ostringstream head;
    head << "Vontara Windows kit: " << systemLine() << ", "
         << (std::wcscmp(argv[4], L"1") == 0 ? "run elevated (as an administrator)" : "run without elevation")
         << "\r\n";
    const std::string summary = std::to_string(programs) + " programs: " + std::to_string(passed) + " passed, " +
                                std::to_string(failed) + " failed, " + std::to_string(skipped) + " skipped";
    head << summary << "\r\n\r\n";
    report << head.str();
    for (const std::string& line : lines) report << line << "\r\n";
    report.close();
    if (!report) {
        std::fputs("kit_report: cannot write the report\n", stderr);
        return 2;
    }

    for (const std::string& line : lines) {
        if (line.rfind("failed ", 0) == 0) std::cout << line << "\n";
    }
    std::cout << summary << "\n";
    return failed == 0 ? 0 : 1;
}
