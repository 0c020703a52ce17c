"""What the test scripts of the built program share: their command line."""

import argparse
import sys
import unittest


def main(configure, *options):
    """Takes the given --options (all required), hands them to configure, then
    runs the test classes or methods named on the rest of the command line."""
    parser = argparse.ArgumentParser()
    for option in options:
        parser.add_argument(option, required=True)
    parsed, rest = parser.parse_known_args()
    configure(parsed)
    unittest.main(module="__main__", argv=[sys.argv[0], "-v", *rest])


def read_bytes(path):
    with open(path, "rb") as file:
        return file.read()
