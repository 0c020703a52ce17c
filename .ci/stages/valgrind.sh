#!/usr/bin/env bash
# Checks: the program under valgrind: no error, no leak, the report exact.
# Installs: the build tools, valgrind.
# Changes on the host: nothing.
source .ci/lib.sh

need "${build_tools[@]}" valgrind
versions valgrind
configure build-valgrind
build build-valgrind --target census
prints_report valgrind --error-exitcode=1 --leak-check=full --quiet build-valgrind/bin/census
