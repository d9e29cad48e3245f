// What one test program's JUnit file (gtest's --gtest_output=xml) says, and
// the lines of the kit's report made from it. Plain text in, plain values
// out: reading the files and running the programs sit in kit_report.cpp and
// run-tests.cmd.
#pragma once

#include <string>
#include <vector>

namespace kit {

enum class Outcome { passed, failed, skipped };

struct CaseResult {
    std::string name;  // Suite.Case, as gtest names it
    Outcome outcome = Outcome::passed;
    std::string reason;  // for failed and skipped: the message on one line
};

struct ProgramResults {
    bool complete = false;  // the file ends with </testsuites>: the program wrote it whole
    std::vector<CaseResult> cases;
};

// Reads gtest's XML. Text that is not such a file, or is cut short, gives
// complete == false with the cases read up to there.
ProgramResults parseGtestXml(const std::string& xml);

// The report's lines for one program, in the order of its file: a line per
// test case, "passed NAME Suite.Case", "failed NAME Suite.Case: reason",
// "skipped NAME Suite.Case: reason", and a "failed NAME: ..." line of its own
// when the results are missing or incomplete (xml == nullptr: no file), when
// no test ran, or when the exit code says a failure the cases do not show.
// A run that did not end by itself (runFailure: "did not end within 600 s",
// or that it never started) comes first, as the reason for the rest.
std::vector<std::string> reportLines(const std::string& program, const std::string* xml, int exitCode,
                                     const std::string& runFailure = std::string());

// What kit_run wrote into a program's NAME.exit: its exit code, or why there
// is none ("timeout SECONDS", "not started (error N)"), made a runFailure.
struct RunEnd {
    int exitCode = -1;
    std::string runFailure;  // empty when the program ended by itself
};
RunEnd parseExitFile(const std::string& text);

}  // namespace kit
