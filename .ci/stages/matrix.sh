#!/usr/bin/env bash
# Checks: the program and its tests with each compiler (g++, clang++), build
#   type (Release, Debug) and generator (Make, Ninja), and the report each
#   program prints (cmake --workflow --preset gcc-release-make, ...).
# Installs: the build tools, tmux, groff-base.
# Changes on the host: nothing.
source .ci/lib.sh

need "${build_tools[@]}" tmux groff-base
versions cmake g++ clang++ make ninja
for compiler in gcc clang; do
  for build_type in release debug; do
    for generator in make ninja; do
      preset=$compiler-$build_type-$generator
      say "$preset"
      workflow "$preset" "build-matrix/$preset"
      prints_report "build-matrix/$preset/bin/census"
    done
  done
done
