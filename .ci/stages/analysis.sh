#!/usr/bin/env bash
# Checks: static analysis: clang-tidy on the POSIX sources, cppcheck on all.
# Installs: the build tools, clang-tidy, cppcheck.
# Changes on the host: nothing.
source .ci/lib.sh

need "${build_tools[@]}" clang-tidy cppcheck
versions clang-tidy cppcheck
# A debug configuration: clang-tidy does not take gcc's link-time flags.
configure build-analysis -DCMAKE_BUILD_TYPE=Debug
mapfile -t posix_sources < <(git ls-files 'census/*.cpp' 'tests/support/*.cpp' | grep -v '_windows\.cpp$')
clang-tidy --quiet -p build-analysis "${posix_sources[@]}"
# The tests' parameter structs are read through GoogleTest's macros, and
# their plain loops read better than algorithm calls: both reports are noise.
cppcheck --enable=warning,style,performance,portability --error-exitcode=1 --std=c++17 \
  --library=googletest --inline-suppr --quiet -I census -I tests/support \
  --suppress='unusedStructMember:tests/*' --suppress='useStlAlgorithm:tests/*' census tests bench
