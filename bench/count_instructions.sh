#!/usr/bin/env bash
# Counts the instructions of one whole run of the program and of the plain C
# yardstick at -O3, with callgrind, which is repeatable on a busy machine.
# Usage: bench/count_instructions.sh [path/to/census]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
program=${1:-$here/../build/bin/census}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cc -O3 -o "$work/plain_c_baseline" "$here/plain_c_baseline.c"

instructions() {
  valgrind --tool=callgrind --callgrind-out-file="$work/out" "$1" </dev/null >/dev/null 2>"$work/log"
  sed -n 's/.*Collected : \([0-9]*\).*/\1/p' "$work/log"
}

ours=$(instructions "$program")
baseline=$(instructions "$work/plain_c_baseline")
printf 'census:            %12d instructions\n' "$ours"
printf 'plain C at -O3:    %12d instructions\n' "$baseline"
awk -v a="$ours" -v b="$baseline" 'BEGIN { printf "ratio:             %12.3f\n", a / b }'
