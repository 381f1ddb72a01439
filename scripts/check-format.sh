#!/usr/bin/env bash
# Fails, naming them, when C++ files of the tree are not formatted as .clang-format says.
exec "$(dirname "$0")/format.sh" --check
