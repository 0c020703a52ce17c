#!/usr/bin/env bash
# Checks: the suite itself: each test of a script takes the build's
#   configuration file alone; a test class of any name runs; a fault planted
#   in the key wait (IXON or IEXTEN left on) fails the key wait's tests
#   (ctest -L key_wait) within two minutes; tests whose program hangs leave
#   nothing running once CTest has ended them.
# Installs: the build tools, tmux, groff-base.
# Changes on the host: nothing; the faults are planted in a clone.
source .ci/lib.sh

need "${build_tools[@]}" tmux groff-base
versions cmake python3
checkout=build-suite/census dir=build-suite/census/build
rm -rf build-suite
git clone -q . "$checkout"

# Plants a fault, named $1, in the key wait of the clone ($2 replaced with
# $3), and checks that the key wait's tests report it within two minutes.
fault_reported_in_time() {
  local name=$1 started
  say "$name left on"
  python3 "$tools/plant.py" "$checkout/census/key_wait_posix.cpp" "$2" "$3"
  build "$dir"
  started=$(date +%s)
  if timeout 120 ctest --test-dir "$dir" -L key_wait --output-junit "$name.xml" >"$dir/$name.log" 2>&1; then
    echo "the key wait's tests passed with $name left on" >&2
    exit 1
  fi
  if [ ! -s "$dir/$name.xml" ]; then
    cat "$dir/$name.log"
    echo "the key wait's tests did not end within two minutes" >&2
    exit 1
  fi
  say "reported in $(($(date +%s) - started)) s"
  git -C "$checkout" checkout -q census/key_wait_posix.cpp
}

python3 "$tools/plant.py" "$checkout/tests/e2e/test_output.py" 'if __name__ == "__main__":' \
  'class Planted2Checks(unittest.TestCase):
    def test_that_fails(self):
        self.fail("planted")


if __name__ == "__main__":'
src=$checkout configure "$dir"
build "$dir"
ctest --test-dir "$dir" --show-only=json-v1 >"$dir/tests.json"
python3 "$tools/script_tests_take_config.py" "$dir/tests.json"
# The planted class is a test of the output group, and it fails there.
listing=$(ctest --test-dir "$dir" -N -L output)
[[ $listing == *"output.Planted2Checks"$'\n'* ]]
if ctest --test-dir "$dir" -L output >"$dir/planted-class.log" 2>&1; then
  cat "$dir/planted-class.log"
  echo "the planted class did not fail" >&2
  exit 1
fi
git -C "$checkout" checkout -q tests/e2e/test_output.py
# Each fault leaves on, in the settings of the wait, a mode that would keep
# keys from the program.
fault_reported_in_time IXON 'waiting_settings.c_iflag &= ~WAIT_INPUT_MODES_OFF;' ''
fault_reported_in_time IEXTEN 'ICANON | ECHO | IEXTEN' 'ICANON | ECHO'
python3 "$tools/hung_tests_leave_nothing.py" "$checkout" "$checkout/build-hung"
