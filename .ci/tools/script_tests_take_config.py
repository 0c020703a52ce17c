#!/usr/bin/env python3
"""Reads the listing of ctest --show-only=json-v1: each test that runs a
script is given one option, the build's configuration file, which holds
all that the scripts learn of the build, and that file is JSON."""

import json
import sys


def main():
    if len(sys.argv) != 2:
        sys.exit(f"usage: {sys.argv[0]} TESTS.json")
    with open(sys.argv[1], encoding="utf-8") as listing:
        tests = json.load(listing)["tests"]
    scripts = [test for test in tests if any(part.endswith(".py") for part in test["command"])]
    if not scripts:
        sys.exit("no test runs a script")
    for test in scripts:
        options = [part for part in test["command"] if part.startswith("--")]
        if options != ["--config"]:
            sys.exit(f"{test['name']} takes {options}")
        with open(test["command"][test["command"].index("--config") + 1], encoding="utf-8") as settings:
            json.load(settings)


if __name__ == "__main__":
    main()
