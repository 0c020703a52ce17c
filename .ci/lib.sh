# What the stages of .ci/run share; each stage sources it first, from the
# top of the checkout. Sourcing it sets the shell's options, and the one
# trap of the stage: the steps it undoes on leaving, however it leaves.
set -euo pipefail

export DEBIAN_FRONTEND=noninteractive
# Every build and test run uses all the cores, whichever way it is started.
# The tests mostly wait on the programs they run: one test more than there
# are cores keeps the cores busy.
jobs=$(nproc)
export CMAKE_BUILD_PARALLEL_LEVEL=$jobs CTEST_PARALLEL_LEVEL=$((jobs + 1))
warnings_as_errors=-DCMAKE_COMPILE_WARNING_AS_ERROR=ON
expected_report=tests/data/report.txt
tools=.ci/tools
# The packages of the README's install line, so that what CI installs is
# what a newcomer types.
read -r -a readme_install < <(sed -n 's/^sudo apt-get install //p' README.md) || true
if [ ${#readme_install[@]} -eq 0 ]; then
  echo "README.md has no install line (sudo apt-get install ...)" >&2
  exit 1
fi
# llvm brings clang's archiver, without which clang has no link-time
# optimization.
build_tools=("${readme_install[@]}" ninja-build clang llvm libgmock-dev googletest git)

# The steps that undo what the stage did, run last first when it ends.
undo_steps=()
undo() { undo_steps+=("$1"); }
run_undo_steps() {
  local i
  for ((i = ${#undo_steps[@]} - 1; i >= 0; i--)); do
    eval "${undo_steps[i]}" || true
  done
}
trap run_undo_steps EXIT

say() { printf -- '-- %s\n' "$*"; }

# The first line of what the command "$@" prints, whatever its status. The
# whole output is read first: a reader that stops early would fail the
# pipeline whenever the writer is still writing.
first_line() {
  local text
  text=$("$@" 2>&1) || true
  printf '%s\n' "${text%%$'\n'*}"
}

# The first line of each tool's own version.
versions() {
  local tool
  for tool; do
    say "$tool: $(first_line "$tool" --version)"
  done
}

# apt, run by one stage at a time: stages that run side by side would
# otherwise update its lists at once, which apt refuses.
apt_in_turn() {
  flock /run/lock/census-ci-apt apt-get "$@"
}

apt_updated=
need() {
  if [ -z "$apt_updated" ]; then
    apt_in_turn update -q >/dev/null
    apt_updated=yes
  fi
  apt_in_turn install -y -q -o DPkg::Lock::Timeout=900 --no-install-recommends "$@" >/dev/null
}

# Installs packages for the stage's own checks; those that were not
# installed before are removed once the stage ends.
need_only_here() {
  local before
  before=$(installed_packages)
  need "$@"
  only_here=$(comm -13 <(printf '%s\n' "$before") <(installed_packages))
  undo 'if [ -n "$only_here" ]; then
    apt_in_turn purge -y -q -o DPkg::Lock::Timeout=900 $only_here >/dev/null; fi'
}
installed_packages() {
  dpkg-query -W -f '${db:Status-Abbrev} ${Package}\n' | awk '$1 == "ii" { print $2 }' | sort
}

# The 32-bit x86 architecture, for Wine's 32-bit half and for running i386
# programs on an x86-64 kernel. It stays, as the packages installed for it
# do: removing it would remove them.
add_i386() {
  if [[ $'\n'$(dpkg --print-foreign-architectures)$'\n' != *$'\n'i386$'\n'* ]]; then
    dpkg --add-architecture i386
    apt_updated=
  fi
}

# Configures the build tree $1 from the sources in $src (this checkout
# unless set) with the options that follow, warnings as errors. The output
# stays in $1/configure.log; its warnings are shown. Here and in build and
# build_and_test, each cmake and ctest runs under the command $run where
# it is set.
configure() {
  local dir=$1
  shift
  mkdir -p "$dir"
  if ! ${run:-} cmake -S "${src:-.}" -B "$dir" $warnings_as_errors "$@" >"$dir/configure.log" 2>&1; then
    cat "$dir/configure.log"
    return 1
  fi
  show_warnings "$dir/configure.log"
}
show_warnings() {
  awk '/^CMake Warning/ { shown = 1 } /^-- / { shown = 0 } shown' "$1" >&2
}

# Builds the tree $1; the options that follow go to the build.
build() {
  local dir=$1
  shift
  ${run:-} cmake --build "$dir" "$@" >/dev/null
}

# Runs the tests of the tree $1, with the options that follow. Their log is
# shown in full only when they fail; it stays in $1/ctest.log, and the
# result of each test in $1/junit.xml.
run_tests() {
  local dir=$1
  shift
  if ! ${run:-} ctest --test-dir "$dir" --output-on-failure --output-junit junit.xml "$@" >"$dir/ctest.log" 2>&1; then
    cat "$dir/ctest.log"
    return 1
  fi
  tail -n 3 "$dir/ctest.log"
}

# Configures and builds the tree $1 as configure and build do, then runs
# its tests as run_tests does.
build_and_test() {
  configure "$@"
  build "$1"
  run_tests "$1"
}

# Configures and builds the workflow preset $1 in its tree $2, in the
# background and at the idle priority, which takes only what the running
# tests leave of the cores; its log stays in $2/prebuild.log. The workflow
# of the preset waits for it and finds those steps done, or fails at the
# same step and shows why. A prebuild still running when the stage ends is
# ended.
declare -A prebuilds=()
prebuild() {
  local preset=$1 dir=$2
  mkdir -p "$dir"
  chrt --idle 0 setsid bash -c 'cmake --preset "$0" && cmake --build --preset "$0"' "$preset" \
    >"$dir/prebuild.log" 2>&1 &
  prebuilds[$preset]=$!
  undo "kill -- -$! 2>/dev/null"
}

# Runs the workflow preset $1 (configure, build, test and package, as
# CMakePresets.json has it, which is what a developer reruns), in the tree
# $2 that the preset names. The log stays in $2/workflow.log, shown when it
# fails; the configure step's warnings are shown.
workflow() {
  local preset=$1 dir=$2
  mkdir -p "$dir"
  if [ -n "${prebuilds[$preset]:-}" ]; then
    wait "${prebuilds[$preset]}" || true
  fi
  if ! ${run:-} cmake --workflow --preset "$preset" >"$dir/workflow.log" 2>&1; then
    cat "$dir/workflow.log"
    return 1
  fi
  show_warnings "$dir/workflow.log"
  sed -n '/^[0-9]*% tests passed/p' "$dir/workflow.log"
}

# For a build whose whole suite must run: no test, and no test method of a
# script, skipped in the tree $1, as CTest's JUnit file records them; the
# options that follow go to the script.
no_test_skipped() {
  local dir=$1
  shift
  python3 "$tools/skipped_tests.py" "$@" "$dir/junit.xml"
}

# The command "$@", its input not a terminal, prints exactly the expected
# report.
prints_report() {
  "$@" </dev/null | cmp - "$expected_report"
}

# The program $1 is hardened as distributions build their programs: each
# of the five protections the build asks for is found (control-flow
# protection is not one of them). hardening-check's report stays in $2.
hardened() {
  local protection
  hardening-check --nocfprotection "$1" | tee "$2"
  for protection in "Position Independent Executable" "Stack protected" "Fortify Source functions" \
    "Read-only relocations" "Immediate binding"; do
    grep "^ $protection: yes" "$2" >/dev/null
  done
}

# Clones this checkout into $1 and, there, configures the tree $1/$2 with
# the options that follow (tests off) and builds the targets that $targets
# names (package by default); then each of the files $compared, given
# relative to a tree, is the same byte for byte in the tree $reference and
# in the clone's. The clone is at another path and built later: neither
# may change a package.
rebuilt_the_same() {
  local checkout=$1 dir=$1/$2 target file
  shift 2
  rm -rf "$checkout"
  git clone -q . "$checkout"
  src=$checkout configure "$dir" "$@" -DBUILD_TESTING=OFF -DCENSUS_BUILD_BENCHMARK=OFF
  for target in ${targets:-package}; do
    build "$dir" --target "$target"
  done
  for file in $compared; do
    cmp "$reference/$file" "$dir/$file"
  done
}

# An ordinary user of CI's own, $test_user, with its home in $test_home:
# made if there is none, and then removed with its home when the stage ends.
test_user=census-ci
make_test_user() {
  if ! id "$test_user" >/dev/null 2>&1; then
    useradd --create-home --shell /bin/bash "$test_user"
    undo 'userdel --remove "$test_user" 2>/dev/null'
  fi
  test_home=$(getent passwd "$test_user" | cut -d: -f6)
}

# Runs the shell command $2 in the folder $1 as $test_user, in a login of
# its own (its environment, its PATH, no privilege), with the environment
# variables that follow.
as_test_user() {
  local folder=$1 command=$2
  shift 2
  runuser -l "$test_user" -c "cd $(printf '%q' "$folder") && env $* bash -euo pipefail -c $(printf '%q' "$command")"
}

# A minimal Debian of the release $1, in build-debian/$1, from its own
# release's sources and this machine's mirror, with only what the README's
# install line brings; there, in a clone of this checkout, configured once
# with warnings as errors, the README's two commands run
# (tools/readme_commands.sh). Its /proc and its own pseudo-terminals are
# mounted, and unmounted when the stage ends.
on_minimal_debian() {
  local release=$1 root=$PWD/build-debian/$1 mirror
  mirror=$(sed -n 's/^URIs: *//p' /etc/apt/sources.list.d/*.sources 2>/dev/null || true)
  mirror=${mirror%%[[:space:]]*}
  if [ -z "$mirror" ]; then
    mirror=$(awk '$1 == "deb" { print $2; exit }' /etc/apt/sources.list)
  fi
  need debootstrap git
  mkdir -p build-debian
  if [ ! -x "$root/usr/bin/apt-get" ]; then
    debootstrap --variant=minbase "$release" "$root" "$mirror" >"build-debian/$release.log"
  fi
  printf 'deb %s %s main\n' "$mirror" "$release" >"$root/etc/apt/sources.list"
  # debootstrap made the device nodes; the pseudo-terminals are its own.
  undo "umount --lazy '$root/dev/pts' '$root/proc' 2>/dev/null"
  mount -t proc proc "$root/proc"
  mount -t devpts -o newinstance,ptmxmode=0666 devpts "$root/dev/pts"
  rm -rf "$root/root/census"
  git clone -q . "$root/root/census"
  chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root \
    DEBIAN_FRONTEND=noninteractive /bin/bash -euo pipefail -c "
    apt-get update -q >/dev/null
    apt-get install -y -q ${readme_install[*]} >/dev/null
    cmake --version | sed -n 1p; g++ --version | sed -n 1p; python3 --version
    cd /root/census
    cmake -S . -B build $warnings_as_errors >/dev/null
    grep -q -- -Werror build/compile_commands.json
    bash $tools/readme_commands.sh"
}
