#!/usr/bin/env bash
# Counts the instructions of one whole run of census and of the plain C
# yardstick, with callgrind, which counts the same on a busy machine, for
# each compiler: census built as the README builds it (Release) with g++ and
# with clang++, the yardstick at -O3 with gcc and with clang. Each yardstick
# must print exactly the expected report, so that it cannot drift. Fails
# when census takes more of the yardstick's instructions than its
# compiler's limit (GCC_RATIO_LIMIT, CLANG_RATIO_LIMIT), so that a change
# which costs instructions shows.
# Usage: bench/count_instructions.sh [compiler pair ...], a pair being
# CC:CXX; by default gcc:g++ clang:clang++, each where it is installed.
set -euo pipefail
GCC_RATIO_LIMIT=0.775
CLANG_RATIO_LIMIT=0.827
here=$(cd "$(dirname "$0")" && pwd)
source_dir=$here/..
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Under an empty environment: the C library's start-up reads every variable,
# so the caller's would move both counts and the ratio with them.
instructions() {
  env -i valgrind --tool=callgrind --callgrind-out-file="$work/callgrind.out" "$1" \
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

# The limit of the compiler family that cc belongs to.
ratio_limit() {
  case $("$1" --version) in
    *clang*) echo "$CLANG_RATIO_LIMIT" ;;
    *gcc* | *GCC*) echo "$GCC_RATIO_LIMIT" ;;
    *)
      echo "$1 is neither gcc nor clang: no limit for it" >&2
      return 1
      ;;
  esac
}

over_limit=()
printf '%-10s %14s %14s %8s %6s\n' compiler census "plain C -O3" ratio limit
for pair in "${pairs[@]}"; do
  cc=${pair%%:*}
  cxx=${pair##*:}
  limit=$(ratio_limit "$cc")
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
  printf '%-10s %14d %14d %8s %6s\n' "$cc" "$ours" "$baseline" "$ratio" "$limit"
  if awk -v a="$ours" -v b="$baseline" -v limit="$limit" 'BEGIN { exit !(a / b > limit) }'; then
    over_limit+=("$cc (limit $limit)")
  fi
done
if [ ${#over_limit[@]} -gt 0 ]; then
  echo "census takes more of plain C's instructions than its limit with: ${over_limit[*]}" >&2
  exit 1
fi
