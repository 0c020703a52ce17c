#!/usr/bin/env bash
# Checks: the packages: tar.gz, Debian package (installed, then removed),
#   source tarball (what the packages hold is tested by the suite,
#   tests/e2e/test_packages.py); each file with the time the user sets;
#   the Debian package by lintian, installed hardened and stripped;
#   the source tarball holds what git tracks; the same packages, byte for
#   byte, from clones in folders named like build trees, and from the
#   source tarball's tree without git.
# Installs: the build tools, dpkg-dev, gzip, binutils, lintian, devscripts,
#   mandoc.
# Changes on the host: installs the census package, removed again (also
#   when the stage fails on the way).
source .ci/lib.sh

need "${build_tools[@]}" dpkg-dev gzip binutils lintian devscripts mandoc
versions cmake cpack dpkg-deb lintian
# The packages' time is the project's own unless the user sets one.
unset SOURCE_DATE_EPOCH
dir=build-packages
tarball=census-1.0.0-Linux-$(uname -m).tar.gz
deb=census_1.0.0_$(dpkg --print-architecture).deb
packages=("$tarball" "$deb" census-1.0.0.tar.gz)

is_stripped() {
  local sections
  sections=$(readelf -S "$1")
  [[ $sections != *.symtab* ]]
}

# Runs "$@" where git cannot be run: its program is hidden, in a mount
# namespace of the command's own.
without_git() {
  unshare --mount bash -c 'mount --bind /dev/null "$(command -v git)" && exec "$@"' without_git "$@"
}

rm -rf "$dir"
configure "$dir"
build "$dir"
build "$dir" --target package
build "$dir" --target package_source
ls "$dir"/*.tar.gz "$dir"/*.deb
# The source tarball unpacks to the folder of its name.
if tar -tzf "$dir/census-1.0.0.tar.gz" | grep -v "^census-1.0.0/"; then
  echo "census-1.0.0.tar.gz holds more than census-1.0.0/" >&2
  exit 1
fi
# Each file in the packages has the time of the last commit, or the one the
# user sets.
python3 "$tools/file_times.py" "$dir/census-1.0.0.tar.gz" "$(git log -1 --format=%ct)"
SOURCE_DATE_EPOCH=1000000000 cpack --config "$dir/CPackConfig.cmake" -G TGZ -B "$dir/user-time" >/dev/null
SOURCE_DATE_EPOCH=1000000000 cpack --config "$dir/CPackSourceConfig.cmake" -B "$dir/user-time" >/dev/null
for package in "$tarball" census-1.0.0.tar.gz; do
  python3 "$tools/file_times.py" "$dir/user-time/$package" 1000000000
done
# The source tarball records that time for builds from its tree.
test "$(tar -xzOf "$dir/user-time/census-1.0.0.tar.gz" census-1.0.0/.source-date-epoch)" = 1000000000

dpkg-deb --info "$dir/$deb"
# Debian's own check of a package: no error and no warning; the
# informational tags are shown.
lintian --fail-on error,warning --display-info --tag-display-limit 0 "$dir/$deb"
undo 'dpkg -r census >/dev/null 2>&1'
dpkg -i "$dir/$deb"
prints_report /usr/bin/census
mandoc -Tlint /usr/share/man/man1/census.1.gz
test -f /usr/share/doc/census/README.md
is_stripped /usr/bin/census
hardened /usr/bin/census "$dir/hardening.txt"
dpkg -r census
test ! -e /usr/bin/census

# The source package holds exactly the files that git tracks and the time
# it gives its files, also from a checkout that itself lies in a folder
# named like a build tree. Each of these clones gives the same packages.
for checkout in "$dir/sources/build-area/census" "$dir/sources/out/census"; do
  say "the packages of a checkout in ${checkout%/census}"
  targets="package package_source" compared="${packages[*]}" reference=$dir \
    rebuilt_the_same "$checkout" build
  diff <(tar -tzf "$checkout"/build/census-1.0.0.tar.gz | grep -v '/$' | sed 's|^[^/]*/||' | sort) \
    <({ git ls-files; printf '%s\n' .source-date-epoch .source-files; } | sort)
  tar -tzf "$checkout"/build/census-1.0.0.tar.gz | grep -x '[^/]*/LICENSE' >/dev/null
done

# The source tarball's tree, which is no git checkout (it lies inside this
# one), without git, built in a folder named as debhelper names its own,
# beside a file of the builder's: it builds and passes its tests, and gives
# the same packages, its own source tarball included (which holds the
# tarball's files only), with the time the tarball recorded.
say "the packages of the source tarball's tree, without git"
tree=$dir/from-tarball/census-1.0.0
obj=$tree/obj-$(dpkg-architecture -qDEB_HOST_GNU_TYPE)
mkdir -p "$dir/from-tarball"
tar -xzf "$dir/census-1.0.0.tar.gz" -C "$dir/from-tarball"
touch "$tree/builder-notes.txt"
if without_git git --version 2>/dev/null; then
  echo "git still runs where it is hidden" >&2
  exit 1
fi
run=without_git src=$tree build_and_test "$obj"
run=without_git build "$obj" --target package
run=without_git build "$obj" --target package_source
for package in "${packages[@]}"; do
  cmp "$dir/$package" "$obj/$package"
done
