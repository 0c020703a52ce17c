#!/usr/bin/env bash
# Makes the five packages of the checkout that holds this script, tests
# off: the tar.gz, the Debian package and the source tarball in
# build-linux/, the zips and installers in build-windows/ and
# build-windows64/. CMAKE_BUILD_PARALLEL_LEVEL sets the number of jobs.
set -euo pipefail
cd "$(dirname "$0")/../.."
options=(-DCMAKE_COMPILE_WARNING_AS_ERROR=ON -DBUILD_TESTING=OFF -DCENSUS_BUILD_BENCHMARK=OFF)
cmake -S . -B build-linux "${options[@]}" >/dev/null
cmake --build build-linux --target package >/dev/null
cmake --build build-linux --target package_source >/dev/null
for preset in windows windows64; do
  cmake --preset "$preset" -B "build-$preset" "${options[@]}" >/dev/null
  cmake --build "build-$preset" --target package >/dev/null
done
