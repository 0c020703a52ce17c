#!/usr/bin/env bash
# Counts the instructions of one whole run of census and of the plain C
# yardstick, with callgrind, which counts the same on a busy machine, for
# each compiler: census built as the README builds it (Release) with g++ and
# with clang++, the yardstick at -O3 with gcc and with clang. Each yardstick
# must print exactly the expected report, so that it cannot drift. Fails
# when census takes more than RATIO_LIMIT of the yardstick's instructions
# with any compiler.
# Usage: bench/count_instructions.sh [compiler pair ...], a pair being
# CC:CXX; by default gcc:g++ clang:clang++, each where it is installed.
set -euo pipefail
RATIO_LIMIT=0.88
here=$(cd "$(dirname "$0")" && pwd)
source_dir=$here/..
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

instructions() {
  valgrind --tool=callgrind --callgrind-out-file="$work/callgrind.out" "$1" \
    </dev/null >/dev/null 2>"$work/callgrind.log"
  sed -n 's/.*Collected : \([0-9]*\).*/\1/p' "$work/callgrind.log"
}

pairs=("$@")
if [ ${#pairs[@]} -eq 0 ]; then
  for pair in gcc:g++ clang:clang++; do
    if command -v "${pair%%:*}" >/dev/null && command -v "${pair##*:}" >/dev/null; then
      pairs+=("$pair")
    fi
  done
fi

if [ ${#pairs[@]} -eq 0 ]; then
  echo "neither gcc and g++ nor clang and clang++ are installed" >&2
  exit 1
fi

over_limit=()
printf '%-10s %14s %14s %8s\n' compiler census "plain C -O3" ratio
for pair in "${pairs[@]}"; do
  cc=${pair%%:*}
  cxx=${pair##*:}
  build=$work/build-$cc
  CXX=$cxx cmake -S "$source_dir" -B "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
    -DCENSUS_BUILD_BENCHMARK=OFF >/dev/null
  cmake --build "$build" --target census >/dev/null
  "$cc" -O3 -o "$work/baseline-$cc" "$here/plain_c_baseline.c" "$here/plain_c_loop.c"
  if ! "$work/baseline-$cc" </dev/null | cmp -s - "$source_dir/tests/data/report.txt"; then
    echo "the plain C yardstick built with $cc does not print the expected report" >&2
    exit 1
  fi
  ours=$(instructions "$build/bin/census")
  baseline=$(instructions "$work/baseline-$cc")
  ratio=$(awk -v a="$ours" -v b="$baseline" 'BEGIN { printf "%.4f", a / b }')
  printf '%-10s %14d %14d %8s\n' "$cc" "$ours" "$baseline" "$ratio"
  if awk -v a="$ours" -v b="$baseline" -v limit="$RATIO_LIMIT" 'BEGIN { exit !(a / b > limit) }'; then
    over_limit+=("$cc")
  fi
done
if [ ${#over_limit[@]} -gt 0 ]; then
  echo "census takes more than $RATIO_LIMIT of plain C's instructions with: ${over_limit[*]}" >&2
  exit 1
fi
