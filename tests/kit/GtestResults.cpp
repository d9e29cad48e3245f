#include "tests/kit/GtestResults.h"

#include <cstdint>
#include <cstdlib>

namespace kit {
namespace {

void appendUtf8(std::string& out, std::uint32_t code) {
    if (code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) code = 0xFFFD;
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// An attribute value with XML's five entities and character references
// decoded; anything else after '&' stays as it is.
std::string decodeEntities(const std::string& text) {
    static const struct {
        const char* name;
        char value;
    } named[] = {{"lt;", '<'}, {"gt;", '>'}, {"amp;", '&'}, {"quot;", '"'}, {"apos;", '\''}};
    std::string out;
    for (size_t i = 0; i < text.size();) {
        if (text[i] != '&') {
            out += text[i++];
            continue;
        }
        bool decoded = false;
        for (const auto& entity : named) {
            if (text.compare(i + 1, std::char_traits<char>::length(entity.name), entity.name) == 0) {
                out += entity.value;
                i += 1 + std::char_traits<char>::length(entity.name);
                decoded = true;
                break;
            }
        }
        if (!decoded && i + 2 < text.size() && text[i + 1] == '#') {
            const bool hex = text[i + 2] == 'x' || text[i + 2] == 'X';
            const size_t digits = i + (hex ? 3 : 2);
            const size_t end = text.find(';', digits);
            if (end != std::string::npos && end > digits && end - digits <= 8) {
                char* stop = nullptr;
                const std::string number = text.substr(digits, end - digits);
                const unsigned long code = std::strtoul(number.c_str(), &stop, hex ? 16 : 10);
                if (*stop == '\0') {
                    appendUtf8(out, static_cast<std::uint32_t>(code));
                    i = end + 1;
                    decoded = true;
                }
            }
        }
        if (!decoded) out += text[i++];
    }
    return out;
}

// The value of attribute `name` inside the tag text `tag` (from '<' to '>'),
// or empty. Names are matched whole: "name" is not found in "classname".
std::string attribute(const std::string& tag, const std::string& name) {
    const std::string key = name + "=\"";
    for (size_t at = tag.find(key); at != std::string::npos; at = tag.find(key, at + 1)) {
        if (at == 0 || (tag[at - 1] != ' ' && tag[at - 1] != '\t' && tag[at - 1] != '\n' && tag[at - 1] != '\r'))
            continue;
        const size_t start = at + key.size();
        const size_t end = tag.find('"', start);
        if (end == std::string::npos) return {};
        return decodeEntities(tag.substr(start, end - start));
    }
    return {};
}

// gtest's message is "file:line" then a line break then the summary: the
// summary with its line breaks made " / ", and the location apart.
void splitMessage(const std::string& message, std::string& location, std::string& summary) {
    const size_t lineBreak = message.find('\n');
    location = lineBreak == std::string::npos ? std::string() : message.substr(0, lineBreak);
    const std::string rest = lineBreak == std::string::npos ? message : message.substr(lineBreak + 1);
    summary.clear();
    for (char c : rest) {
        if (c == '\r') continue;
        if (c == '\n') {
            summary += " / ";
        } else {
            summary += c;
        }
    }
    while (summary.size() >= 3 && summary.compare(summary.size() - 3, 3, " / ") == 0)
        summary.resize(summary.size() - 3);
}

constexpr size_t kReasonLimit = 400;

std::string shortened(std::string text) {
    if (text.size() > kReasonLimit) {
        size_t cut = kReasonLimit;
        while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;  // whole UTF-8 sequences
        text.resize(cut);
        text += "...";
    }
    return text;
}

}  // namespace

ProgramResults parseGtestXml(const std::string& xml) {
    ProgramResults results;
    size_t at = 0;
    while ((at = xml.find("<testcase", at)) != std::string::npos) {
        const size_t tagEnd = xml.find('>', at);
        if (tagEnd == std::string::npos) return results;
        const std::string tag = xml.substr(at, tagEnd + 1 - at);
        CaseResult result;
        result.name = attribute(tag, "classname") + "." + attribute(tag, "name");
        if (attribute(tag, "status") == "notrun") {
            result.outcome = Outcome::skipped;
            result.reason = "disabled";
        } else if (attribute(tag, "result") == "skipped") {
            result.outcome = Outcome::skipped;
        }
        at = tagEnd + 1;
        if (tag.size() < 2 || tag[tag.size() - 2] != '/') {
            const size_t close = xml.find("</testcase>", at);
            if (close == std::string::npos) return results;
            const std::string body = xml.substr(at, close - at);
            at = close;
            const size_t failure = body.find("<failure");
            const size_t skipped = body.find("<skipped");
            std::string location, summary;
            if (failure != std::string::npos) {
                splitMessage(attribute(body.substr(failure, body.find('>', failure) - failure), "message"), location,
                             summary);
                result.outcome = Outcome::failed;
                result.reason = location.empty() ? summary : location + ": " + summary;
            } else if (skipped != std::string::npos) {
                splitMessage(attribute(body.substr(skipped, body.find('>', skipped) - skipped), "message"), location,
                             summary);
                result.outcome = Outcome::skipped;
                result.reason = summary;
            }
        }
        results.cases.push_back(result);
    }
    results.complete = xml.find("</testsuites>") != std::string::npos;
    return results;
}

RunEnd parseExitFile(const std::string& text) {
    std::string line = text.substr(0, text.find_first_of("\r\n"));
    while (!line.empty() && line.back() == ' ') line.pop_back();
    RunEnd end;
    char* stop = nullptr;
    const long code = std::strtol(line.c_str(), &stop, 10);
    if (!line.empty() && *stop == '\0') {
        end.exitCode = static_cast<int>(code);
    } else if (line.rfind("timeout ", 0) == 0) {
        end.runFailure = "did not end within " + line.substr(8) + " s and was stopped";
    } else if (line.empty()) {
        end.runFailure = "left no exit code";
    } else {
        end.runFailure = shortened(line);
    }
    return end;
}

std::vector<std::string> reportLines(const std::string& program, const std::string* xml, int exitCode,
                                     const std::string& runFailure) {
    std::vector<std::string> lines;
    const std::string code = std::to_string(exitCode);
    if (!runFailure.empty()) {
        lines.push_back("failed " + program + ": " + runFailure);
        if (xml == nullptr) return lines;
    } else if (xml == nullptr) {
        lines.push_back("failed " + program + ": wrote no results (exit code " + code + ")");
        return lines;
    }
    const ProgramResults results = parseGtestXml(*xml);
    bool anyFailed = false;
    for (const CaseResult& c : results.cases) {
        switch (c.outcome) {
        case Outcome::passed: lines.push_back("passed " + program + " " + c.name); break;
        case Outcome::failed:
            anyFailed = true;
            lines.push_back("failed " + program + " " + c.name + ": " + shortened(c.reason));
            break;
        case Outcome::skipped:
            lines.push_back("skipped " + program + " " + c.name + ": " +
                            (c.reason.empty() ? std::string("no reason given") : shortened(c.reason)));
            break;
        }
    }
    if (!runFailure.empty()) {
        // Its own line above says why the results may be short.
    } else if (!results.complete) {
        lines.push_back("failed " + program + ": its results end early (exit code " + code + ")");
    } else if (results.cases.empty()) {
        lines.push_back("failed " + program + ": ran no test (exit code " + code + ")");
    } else if (exitCode != 0 && !anyFailed) {
        lines.push_back("failed " + program + ": exited with code " + code + " after its tests");
    }
    return lines;
}

}  // namespace kit
