#!/usr/bin/env python3
"""check_report.py KIT LIMITS: checks the report that run-tests.cmd wrote in
the kit folder KIT under Wine. Every program of programs.txt ran (it has
report lines and its JUnit file); nothing failed; every skip is one that a
Windows-only check reports for a limit of Wine's, with a reason from the
table in LIMITS (tests/windows/WineLimits.h; when it is missing, no skip is
allowed)."""
import os
import re
import sys


def wine_limit_reasons(header):
    """The reasons of the table: the third string of each {WineLimit::..., ...}
    entry, its adjacent literals joined and its escaped characters (\\, \") read."""
    if not os.path.exists(header):
        return set()
    text = open(header, encoding="utf-8").read()
    reasons = set()
    for entry in re.finditer(r"\{\s*WineLimit::\w+\s*,(.*?)\}\s*,", text, re.S):
        strings = re.findall(r'((?:"(?:[^"\\]|\\.)*"\s*)+)', entry.group(1))
        if len(strings) < 2:
            continue
        literals = re.findall(r'"((?:[^"\\]|\\.)*)"', strings[1])
        reasons.add(re.sub(r"\\(.)", r"\1", "".join(literals)))
    return reasons


def main():
    kit, limits = sys.argv[1], sys.argv[2]
    problems = []
    programs = [line.split()[0] for line in open(os.path.join(kit, "programs.txt"), encoding="utf-8")
                if line.strip()]
    report_path = os.path.join(kit, "report.txt")
    if not os.path.exists(report_path):
        print("run-tests.cmd wrote no report.txt")
        return 1
    lines = open(report_path, encoding="utf-8").read().splitlines()
    allowed = {"Wine cannot show: " + reason for reason in wine_limit_reasons(limits)}

    for program in programs:
        if not any(re.match(r"(passed|failed|skipped) %s[ :]" % re.escape(program), line) for line in lines):
            problems.append("%s: no line in the report" % program)
        if not os.path.exists(os.path.join(kit, "results", program + ".xml")):
            problems.append("%s: no JUnit file results\\%s.xml" % (program, program))
    for line in lines:
        if line.startswith("failed "):
            problems.append(line)
        elif line.startswith("skipped "):
            reason = line.split(": ", 1)[1] if ": " in line else ""
            if reason not in allowed:
                problems.append("a skip whose reason is not one of Wine's limits: " + line)
    for problem in problems:
        print(problem)
    print("%d programs, %d report lines, %d problems" % (len(programs), len(lines), len(problems)))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
