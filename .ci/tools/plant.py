#!/usr/bin/env python3
"""Replaces the one occurrence of a text in a file with another: a fault
planted in a clone, or a test class added to a script. Fails if the text
is not there exactly once."""

import sys


def main():
    if len(sys.argv) != 4:
        sys.exit(f"usage: {sys.argv[0]} FILE OLD NEW")
    path, old, new = sys.argv[1:]
    with open(path, encoding="utf-8") as file:
        text = file.read()
    if text.count(old) != 1:
        sys.exit(f"{path} does not hold {old!r} once: nothing can be planted there")
    with open(path, "w", encoding="utf-8") as file:
        file.write(text.replace(old, new))


if __name__ == "__main__":
    main()
