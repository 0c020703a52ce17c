#!/usr/bin/env bash
# Checks: a machine without GoogleTest: the program builds, configuring says
#   the unit tests are skipped, none is registered, the program's own tests
#   run and pass.
# Installs: the build tools.
# Changes on the host: nothing.
source .ci/lib.sh

need "${build_tools[@]}"
versions cmake
dir=build-no-gtest
build_and_test "$dir" -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCENSUS_GOOGLETEST_SOURCE=/nonexistent
grep 'GoogleTest not found: the unit tests are skipped' "$dir/configure.log"
unit_tests=$(ctest --test-dir "$dir" -N -L unit)
if [[ $unit_tests != *"Total Tests: 0"* ]]; then
  printf '%s\n' "$unit_tests"
  echo "unit tests registered without GoogleTest" >&2
  exit 1
fi
