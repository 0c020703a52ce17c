#!/usr/bin/env bash
# Checks: every test under AddressSanitizer and UndefinedBehaviorSanitizer,
#   none skipped, with fish and busybox sh for the shell tests
#   (cmake --workflow --preset sanitize).
# Installs: the build tools, tmux, groff-base, fish, busybox.
# Changes on the host: nothing.
source .ci/lib.sh

need "${build_tools[@]}" tmux groff-base fish busybox
versions cmake g++ fish
say "$(first_line busybox)"
workflow sanitize build-sanitize
no_test_skipped build-sanitize
