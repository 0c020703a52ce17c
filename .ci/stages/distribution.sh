#!/usr/bin/env bash
# Checks: the source tarball built as Debian builds it: dpkg-buildpackage
#   with the minimal debhelper packaging of .ci/debian (build type None,
#   dpkg-buildflags' flags, tests run, DESTDIR install), as an ordinary
#   user without network, terminal or home; the program prints the report,
#   is hardened, and runs within 1.05 of the Release build's instructions.
# Installs: the build tools, debhelper, dpkg-dev, devscripts, valgrind.
# Changes on the host: the user census-ci, unless there is one, removed
#   with its home when the stage ends.
source .ci/lib.sh

need "${build_tools[@]}" debhelper dpkg-dev devscripts valgrind
versions cmake dpkg-buildpackage valgrind
unset SOURCE_DATE_EPOCH
dir=build-distribution

# Instructions of one whole run of the program $1 under callgrind, under an
# empty environment, as bench/count_instructions.sh counts them.
instructions() {
  env -i valgrind --tool=callgrind --callgrind-out-file=/dev/null "$1" </dev/null 2>&1 >/dev/null |
    sed -n 's/.*Collected : \([0-9]*\).*/\1/p'
}

rm -rf "$dir"
configure "$dir/sources" -DBUILD_TESTING=OFF -DCENSUS_BUILD_BENCHMARK=OFF
build "$dir/sources" --target package_source
make_test_user
rm -rf "$test_home/distribution"
mkdir -p "$test_home/distribution"
tar -xzf "$dir/sources/census-1.0.0.tar.gz" -C "$test_home/distribution"
tree=$test_home/distribution/census-1.0.0
cp -R .ci/debian "$tree/debian"
chown -R "$test_user:" "$test_home/distribution"
if ! setsid --wait unshare --net runuser -u "$test_user" -- env -i PATH=/usr/bin:/bin HOME=/nonexistent \
  DEB_BUILD_OPTIONS="parallel=$jobs" bash -c "cd $(printf '%q' "$tree") && dpkg-buildpackage -b -us -uc" \
  </dev/null >"$dir/dpkg-buildpackage.log" 2>&1; then
  tail -n 60 "$dir/dpkg-buildpackage.log"
  exit 1
fi
# The tests ran, and all passed, in the build type None.
grep -E '^100% tests passed, 0 tests failed out of [1-9]' "$dir/dpkg-buildpackage.log"
grep -E -- '-DCMAKE_BUILD_TYPE=None' "$dir/dpkg-buildpackage.log" >/dev/null
built=$tree/debian/census/usr/bin/census
prints_report "$built"
hardened "$built" "$dir/hardening.txt"
# As lean as the Release build of the same sources and compiler.
release=$dir/release
src=$tree configure "$release" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DCENSUS_BUILD_BENCHMARK=OFF
build "$release" --target census
ratio=$(awk -v a="$(instructions "$built")" -v b="$(instructions "$release/bin/census")" \
  'BEGIN { printf "%.4f", a / b }')
say "instructions, distribution build over Release build: $ratio (limit 1.05)"
awk -v ratio="$ratio" 'BEGIN { exit !(ratio <= 1.05) }'
