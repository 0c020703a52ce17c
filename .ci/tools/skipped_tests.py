#!/usr/bin/env python3
"""Lists the tests that CTest's JUnit file records as not run or skipped,
and the test methods that a script's own run reports skipped in a test that
passed; fails if there is any that --allow does not let pass."""

import argparse
import re
import sys
import xml.etree.ElementTree as ElementTree

# How Python's unittest reports a skipped test method at verbosity 2.
SKIPPED_METHOD = re.compile(r"^(.*) \.\.\. skipped '(.*)'$", re.MULTILINE)


def skips(junit):
    for case in ElementTree.parse(junit).getroot().iter("testcase"):
        name = case.get("name")
        skipped = case.find("skipped")
        if case.get("status") in ("notrun", "disabled") or skipped is not None:
            message = skipped.get("message", "") if skipped is not None else ""
            yield name, f"not run: {message or case.get('status')}"
        output = case.findtext("system-out") or ""
        for method, reason in SKIPPED_METHOD.findall(output):
            yield name, f"{method.strip()}: skipped '{reason}'"


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--allow", help="a pattern of the skips that may pass, such as 'needs CAP_'")
    parser.add_argument("junit", help="the file of ctest --output-junit")
    arguments = parser.parse_args()
    found = [(name, why) for name, why in skips(arguments.junit)
             if not (arguments.allow and re.search(arguments.allow, why))]
    for name, why in found:
        print(f"{name}: {why}")
    if found:
        sys.exit(f"tests skipped, see {arguments.junit}")


if __name__ == "__main__":
    main()
