#!/usr/bin/env bash
# Checks: the Windows programs, 32- and 64-bit: built, every test run under
#   Wine, none skipped (the installers' among them), packaged as zips and
#   installers (cmake --workflow --preset windows, windows64; the zip's
#   contents are tested by tests/e2e/test_windows_packages.py); an
#   install --strip gives the zip's program; a clone at another
#   path, built later, gives the same zip and installer; tests whose
#   program hangs leave nothing running, Wine's included, once CTest has
#   ended them.
# Installs: the build tools, mingw-w64, wine (wine32:i386), xvfb, xdotool,
#   tmux, nsis.
# Changes on the host: adds the i386 architecture, which stays, as the
#   i386 packages installed for it do.
source .ci/lib.sh

add_i386
need "${build_tools[@]}" g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix wine wine32:i386 wine64 \
  xvfb xdotool tmux nsis
versions i686-w64-mingw32-g++-posix x86_64-w64-mingw32-g++-posix wine
say "makensis: $(makensis -VERSION)"
# The zips' time is the project's own unless the user sets one.
unset SOURCE_DATE_EPOCH
for build in "windows build-win i686-w64-mingw32 win32" "windows64 build-win64 x86_64-w64-mingw32 win64"; do
  read -r preset dir triple system <<<"$build"
  say "$triple"
  workflow "$preset" "$dir"
  no_test_skipped "$dir"
  rm -rf "$dir/stripped" "$dir/zip-check"
  python3 -m zipfile -e "$dir/census-1.0.0-$system.zip" "$dir/zip-check"
  cmake --install "$dir" --strip --prefix "$dir/stripped" >/dev/null
  cmp "$dir/stripped/bin/census.exe" "$dir/zip-check/census-1.0.0-$system/bin/census.exe"
  compared="census-1.0.0-$system.zip census-1.0.0-$system.exe" reference=$dir \
    rebuilt_the_same "$dir-again/census" "$dir" --preset "$preset"
  python3 "$tools/hung_tests_leave_nothing.py" "$dir-again/census" "$dir-again/census/build-hung" \
    --preset "$preset"
done
