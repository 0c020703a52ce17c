#!/usr/bin/env bash
# Runs the two commands of the README in the checkout that holds this
# script, as a user types them, input not a terminal: the first builds and
# runs the program, and the expected report must end what it prints (kept
# in run.log); the second builds the program and runs its tests.
set -euo pipefail
cd "$(dirname "$0")/../.."
report=tests/data/report.txt

# Line $1 of the README's first block of commands.
readme_command() {
  sed -n '/^```sh$/,/^```$/p' README.md | grep -v '^```' | sed -n "$1p"
}

bash -euo pipefail -c "$(readme_command 1)" </dev/null >run.log
tail -c "$(stat -c %s "$report")" run.log | cmp - "$report"
bash -euo pipefail -c "$(readme_command 2)" </dev/null
