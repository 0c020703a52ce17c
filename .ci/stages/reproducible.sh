#!/usr/bin/env bash
# Checks: the five packages the same byte for byte whoever builds them: as
#   an ordinary user at umask 002 in a clone made at that umask, in a tree
#   whose folders list their files in shuffled order (disorderfs), in
#   another time zone and locale, with one job, at another path and later;
#   lintian on the Debian package built so.
# Installs: the build tools, mingw-w64, disorderfs, lintian, dpkg-dev.
# Changes on the host: the user census-ci, unless there is one, removed
#   with its home; a disorderfs mount in its home, unmounted. Both undone
#   when the stage ends.
source .ci/lib.sh

need "${build_tools[@]}" g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix disorderfs lintian dpkg-dev
versions cmake disorderfs lintian
unset SOURCE_DATE_EPOCH
dir=build-reproducible
packages=("build-linux/census-1.0.0-Linux-$(uname -m).tar.gz"
  "build-linux/census_1.0.0_$(dpkg --print-architecture).deb" build-linux/census-1.0.0.tar.gz
  build-windows/census-1.0.0-win32.zip build-windows64/census-1.0.0-win64.zip)
rm -rf "$dir"
git clone -q . "$dir/census"
(umask 022 && TZ=UTC0 bash "$dir/census/$tools/make_all_packages.sh")

# The user's clone, of a copy the user owns, in a tree that disorderfs
# shows with every folder's entries shuffled.
make_test_user
shuffled=$test_home/shuffled
umount --lazy "$shuffled" 2>/dev/null || true
rm -rf "$test_home/reproducible" "$test_home/census.git" "$shuffled"
git clone -q --bare . "$test_home/census.git"
mkdir -p "$test_home/reproducible" "$shuffled"
chown -R "$test_user:" "$test_home/census.git" "$test_home/reproducible"
undo "umount --lazy '$shuffled' 2>/dev/null"
disorderfs --quiet --shuffle-dirents=yes --multi-user=yes "$test_home/reproducible" "$shuffled" >/dev/null
varied="$shuffled/census ü"
as_test_user "$test_home" "umask 002 && git clone -q ~/census.git $(printf '%q' "$varied")"
as_test_user "$varied" "umask 002 && bash $tools/make_all_packages.sh" \
  CMAKE_BUILD_PARALLEL_LEVEL=1 TZ=XYZ-14 LC_ALL=C.UTF-8
for package in "${packages[@]}"; do
  if ! cmp "$dir/census/$package" "$varied/$package"; then
    diff <(python3 "$tools/package_listing.py" "$dir/census/$package") \
      <(python3 "$tools/package_listing.py" "$varied/$package") || true
    exit 1
  fi
  say "the same: ${package##*/}"
done
# Debian's own check of the package built at umask 002.
lintian --fail-on error,warning "$varied/${packages[1]}"
