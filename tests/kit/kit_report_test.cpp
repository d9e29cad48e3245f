// The kit's report from gtest's JUnit files: a line per test case, and a
// failed line whenever a program's results cannot be trusted.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/kit/GtestResults.h"

namespace {

using Lines = std::vector<std::string>;

std::string file(const std::string& cases) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<testsuites tests=\"1\" name=\"AllTests\">\n"
           "  <testsuite name=\"S\" tests=\"1\">\n" +
           cases + "  </testsuite>\n</testsuites>\n";
}

const std::string kPassed =
    "    <testcase name=\"Ok\" file=\"a.cpp\" line=\"3\" status=\"run\" result=\"completed\" time=\"0\" "
    "classname=\"S\" />\n";

struct Case {
    const char* what;
    std::string xml;
    Lines expected;
};

TEST(KitReport, EachCaseGivesOneLineWithWhatGtestSaid) {
    const Case cases[] = {
        {"a passed case", file(kPassed), {"passed p S.Ok"}},
        {"a failure: location, then the summary on one line, entities decoded",
         file("    <testcase name=\"Bad\" status=\"run\" result=\"completed\" classname=\"S\">\n"
              "      <failure message=\"x.cpp:12&#x0A;Value of: &quot;a&amp;b&quot; &lt; 2&#x0A;  Actual: false\" "
              "type=\"\"><![CDATA[x.cpp:12\nlonger text]]></failure>\n    </testcase>\n"),
         {"failed p S.Bad: x.cpp:12: Value of: \"a&b\" < 2 /   Actual: false"}},
        {"a skip: its message without the location",
         file("    <testcase name=\"Junction\" status=\"run\" result=\"skipped\" classname=\"S\">\n"
              "      <skipped message=\"w.cpp:9&#x0A;Wine cannot show: junctions&#x0A;\"><![CDATA[w.cpp:9\n]]>"
              "</skipped>\n    </testcase>\n"),
         {"skipped p S.Junction: Wine cannot show: junctions"}},
        {"a skip without a message",
         file("    <testcase name=\"Quiet\" status=\"run\" result=\"skipped\" classname=\"S\" />\n"),
         {"skipped p S.Quiet: no reason given"}},
        {"a disabled case",
         file("    <testcase name=\"DISABLED_Later\" status=\"notrun\" result=\"suppressed\" classname=\"S\" />\n"),
         {"skipped p S.DISABLED_Later: disabled"}},
        {"a failure and a skip in one case count as the failure",
         file("    <testcase name=\"Both\" status=\"run\" result=\"skipped\" classname=\"S\">\n"
              "      <skipped message=\"a.cpp:1&#x0A;later\"></skipped>\n"
              "      <failure message=\"a.cpp:2&#x0A;first\" type=\"\"></failure>\n    </testcase>\n"),
         {"failed p S.Both: a.cpp:2: first"}},
        {"classname before name: each attribute read whole",
         file("    <testcase classname=\"Suite\" name=\"Order\" status=\"run\" result=\"completed\" />\n"),
         {"passed p Suite.Order"}},
        {"character references beyond ASCII, a NUL and an unknown entity",
         file("    <testcase name=\"Text\" status=\"run\" result=\"skipped\" classname=\"S\">\n"
              "      <skipped message=\"a.cpp:1&#x0A;&#x4E2D;&#233;&#0;&foo;&#xZZ;\"></skipped>\n"
              "    </testcase>\n"),
         {"skipped p S.Text: \xE4\xB8\xAD\xC3\xA9\xEF\xBF\xBD&foo;&#xZZ;"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(kit::reportLines("p", &c.xml, c.expected[0].rfind("failed", 0) == 0 ? 1 : 0), c.expected) << c.what;
    }
}

TEST(KitReport, ResultsThatCannotBeTrustedFailTheProgram) {
    const std::string complete = file(kPassed);
    const std::string cut = complete.substr(0, complete.find("</testsuite>"));
    const std::string midTag = complete.substr(0, complete.find("classname"));
    const std::string empty = file("");
    const std::string notXml = "Segmentation fault";
    const struct {
        const char* what;
        const std::string* xml;
        int exitCode;
        std::string runFailure;
        Lines expected;
        // clang-format off
    } cases[] = {
        {"no file", nullptr, 3, "", {"failed p: wrote no results (exit code 3)"}},
        {"cut short after a case", &cut, 0, "", {"passed p S.Ok", "failed p: its results end early (exit code 0)"}},
        {"cut short inside a tag", &midTag, -1, "", {"failed p: its results end early (exit code -1)"}},
        {"not gtest's XML", &notXml, 0, "", {"failed p: its results end early (exit code 0)"}},
        {"no test ran", &empty, 0, "", {"failed p: ran no test (exit code 0)"}},
        {"every case passed, then a crash", &complete, -1073741819, "",
         {"passed p S.Ok", "failed p: exited with code -1073741819 after its tests"}},
        {"stopped, no file: the reason alone", nullptr, -1, "did not end within 600 s and was stopped",
         {"failed p: did not end within 600 s and was stopped"}},
        {"stopped after writing: the reason, then the cases", &cut, -1, "did not end within 600 s and was stopped",
         {"failed p: did not end within 600 s and was stopped", "passed p S.Ok"}},
    };
    // clang-format on
    for (const auto& c : cases) {
        EXPECT_EQ(kit::reportLines("p", c.xml, c.exitCode, c.runFailure), c.expected) << c.what;
    }
}

TEST(KitReport, ExitFilesGiveTheCodeOrWhyThereIsNone) {
    const struct {
        const char* text;
        int exitCode;
        std::string runFailure;
    } cases[] = {
        {"0\r\n", 0, ""},
        {"1 \r\n", 1, ""},  // cmd's echo leaves a blank before the line break
        {"-1073741819\r\n", -1073741819, ""},
        {"timeout 600\r\n", -1, "did not end within 600 s and was stopped"},
        {"not started (error 2)\r\n", -1, "not started (error 2)"},
        {"", -1, "left no exit code"},
        {"12abc\r\n", -1, "12abc"},
    };
    for (const auto& c : cases) {
        const kit::RunEnd end = kit::parseExitFile(c.text);
        EXPECT_EQ(end.exitCode, c.exitCode) << c.text;
        EXPECT_EQ(end.runFailure, c.runFailure) << c.text;
    }
}

TEST(KitReport, LongReasonsAreCutBetweenCharacters) {
    std::string message = "a.cpp:1&#x0A;";
    for (int i = 0; i < 399; ++i) message += "x";
    message += "\xC3\xA9\xC3\xA9";  // the cut at 400 bytes falls inside the first of these
    const std::string xml = file(
        "    <testcase name=\"Long\" status=\"run\" result=\"skipped\" classname=\"S\">\n"
        "      <skipped message=\"" +
        message + "\"></skipped>\n    </testcase>\n");
    const Lines lines = kit::reportLines("p", &xml, 0);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "skipped p S.Long: " + std::string(399, 'x') + "...");
}

}  // namespace
