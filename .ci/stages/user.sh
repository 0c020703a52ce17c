#!/usr/bin/env bash
# Checks: the README's two commands as an ordinary user runs them: a clone
#   in the user's home, in a folder whose name holds a space and a
#   non-ASCII letter, every optional tool of docs/building.md installed; no
#   test skipped but those that say they need a privilege.
# Installs: the README's install line, the optional tools, git.
# Changes on the host: the user census-ci, unless there is one, removed
#   with its home when the stage ends.
source .ci/lib.sh

# The packages of the optional tools that docs/building.md lists: each item
# of that section names its packages before its colon.
mapfile -t optional < <(awk '/^## / { in_section = ($0 == "## Optional tools") } in_section && /^- /' \
  docs/building.md | sed 's/:.*//' | grep -o '`[^`]*`' | tr -d '`')
if [ ${#optional[@]} -eq 0 ]; then
  echo "docs/building.md lists no optional tools" >&2
  exit 1
fi
need "${readme_install[@]}" "${optional[@]}" git
versions cmake g++ fish
say "tmux: $(tmux -V)"
make_test_user
checkout="$test_home/census ü"
rm -rf "$checkout"
git clone -q . "$checkout"
chown -R "$test_user:" "$checkout"
if ! as_test_user "$checkout" "bash $tools/readme_commands.sh" >"$checkout/readme.log" 2>&1; then
  cat "$checkout/readme.log"
  exit 1
fi
tail -n 3 "$checkout/readme.log"
# The README's ctest writes no record of each test's result: the suite
# runs once more so that CTest writes one.
as_test_user "$checkout" "ctest --test-dir build -j $CTEST_PARALLEL_LEVEL --output-junit junit.xml" >"$checkout/ctest.log" 2>&1 ||
  { cat "$checkout/ctest.log"; exit 1; }
# Only what needs a privilege may be skipped, and it says which.
no_test_skipped "$checkout/build" --allow "skipped '[^']* needs CAP_[A-Z_]+'$"
