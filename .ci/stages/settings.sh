#!/usr/bin/env bash
# Checks: build settings: a C++ standard of the user's own; link-time
#   optimization that cannot work, said so; clang's full LTO and the
#   hardening flags on the program and not on GoogleTest built from its
#   sources; the tests' own files held to -Wshadow and -Wconversion.
# Installs: the build tools, tmux, groff-base; clang-15 for this stage only.
# Changes on the host: clang-15 and what it brings, purged when the stage ends.
source .ci/lib.sh

need "${build_tools[@]}" tmux groff-base
# clang 15 with Debian 12's LLVM 14 archiver: no link-time optimization.
need_only_here clang-15
versions cmake clang++ clang++-15
dir=build-settings
configure "$dir/c++20" -DCMAKE_CXX_STANDARD=20
build "$dir/c++20" --target census
grep -q -- '-std=c++20' "$dir/c++20/compile_commands.json"

CXX=clang++-15 configure "$dir/clang-15"
grep -A 4 'Link-time optimization is off' "$dir/clang-15/configure.log" | grep 'llvm-ar: error:' >/dev/null

CXX=clang++ build_and_test "$dir/clang-googletest-sources" -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON
python3 "$tools/build_options.py" "$dir/clang-googletest-sources/compile_commands.json" "$PWD/census/" "$PWD/tests/"
