#!/usr/bin/env bash
# Checks: the benchmark runs, briefly; the instruction count of each
#   compiler's program against plain C stays within its limit.
# Installs: the build tools, libbenchmark-dev, valgrind.
# Changes on the host: nothing.
source .ci/lib.sh

need "${build_tools[@]}" libbenchmark-dev valgrind
versions g++ clang++ valgrind
configure build-bench
build build-bench --target census_bench
build-bench/bin/census_bench --benchmark_min_time=0.01
# Both compilers named, so that each one's limit is checked.
bench/count_instructions.sh gcc:g++ clang:clang++
