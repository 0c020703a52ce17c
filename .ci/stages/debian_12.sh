#!/usr/bin/env bash
# Checks: the README's two commands on a minimal Debian 12 with only what
#   the README's install line brings, warnings as errors.
# Installs: debootstrap, git; in the chroot, the README's install line.
# Changes on the host: a chroot in build-debian/bookworm, kept for the next
#   run; /proc and a devpts mounted in it, unmounted when the stage ends.
source .ci/lib.sh

on_minimal_debian bookworm
