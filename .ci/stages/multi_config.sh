#!/usr/bin/env bash
# Checks: a multi-configuration build: the tests install and test the
#   configuration asked for, Debug then Release in one tree
#   (cmake --workflow --preset multi-config).
# Installs: the build tools, tmux, groff-base.
# Changes on the host: nothing.
source .ci/lib.sh

need "${build_tools[@]}" tmux groff-base
versions cmake ninja
workflow multi-config build-multi-config
