#!/usr/bin/env python3
"""Reads a build's compile_commands.json: GoogleTest, built from its
sources, has none of the program's link-time optimization and hardening;
the program's own files have clang's full LTO and the hardening flags; the
tests' own files are held to -Wshadow and -Wconversion."""

import json
import sys

PROGRAM_ONLY = ("-flto", "-fstack-protector", "_FORTIFY_SOURCE")
PROGRAM_OPTIONS = ("-flto=full", "-fstack-protector-strong", "-D_FORTIFY_SOURCE=2")
TEST_WARNINGS = ("-Wshadow", "-Wconversion")


def main():
    if len(sys.argv) != 4:
        sys.exit(f"usage: {sys.argv[0]} compile_commands.json PROGRAM_DIR/ TESTS_DIR/")
    with open(sys.argv[1], encoding="utf-8") as listing:
        commands = {entry["file"]: entry["command"] for entry in json.load(listing)}
    googletest = [file for file in commands if "/googletest/" in file]
    program = [file for file in commands if file.startswith(sys.argv[2])]
    tests = [file for file in commands if file.startswith(sys.argv[3])]
    if not googletest or not program or not tests:
        sys.exit("GoogleTest, the program or the tests are missing from the compile commands")
    for file in googletest:
        for option in PROGRAM_ONLY:
            if option in commands[file]:
                sys.exit(f"{file} is built with the census's own {option}")
    for file in program:
        for option in PROGRAM_OPTIONS:
            if option not in commands[file]:
                sys.exit(f"{file} is built without {option}")
    for file in tests:
        for option in TEST_WARNINGS:
            if option not in commands[file]:
                sys.exit(f"{file} is built without {option}")


if __name__ == "__main__":
    main()
