#!/usr/bin/env bash
# Checks: the README's two commands on a minimal Debian 11 (CMake 3.18,
#   Python 3.9, no presets) with only what the README's install line brings,
#   warnings as errors.
# Installs: debootstrap, git; in the chroot, the README's install line.
# Changes on the host: a chroot in build-debian/bullseye, kept for the next
#   run; /proc and a devpts mounted in it, unmounted when the stage ends.
source .ci/lib.sh

on_minimal_debian bullseye
