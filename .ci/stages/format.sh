#!/usr/bin/env bash
# Checks: every C++ file as the project's .clang-format has it; no pipeline
#   of CI's scripts that can fail by timing.
# Installs: clang-format, git.
# Changes on the host: nothing.
source .ci/lib.sh

need clang-format git
versions clang-format
mapfile -t sources < <(git ls-files '*.cpp' '*.h')
clang-format --dry-run -Werror "${sources[@]}"
# Under pipefail, a reader that stops before the end of its input (grep -q,
# head) fails its pipeline whenever the writer is still writing.
mapfile -t scripts < <(git ls-files .ci/run '*.sh')
if grep -nE '\|[[:space:]]*(head|grep[[:space:]]+-[[:alnum:]]*q)' "${scripts[@]}"; then
  echo "a pipeline above ends in a reader that stops early" >&2
  exit 1
fi
