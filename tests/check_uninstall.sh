#!/bin/sh
# SPDX-License-Identifier: BSD-2-Clause
# make uninstall removes every file that make install put in a prefix, and
# nothing else there.
#   check_uninstall.sh SOURCE_DIR BUILD_DIR
set -u
src=$1 build=$2
scratch=$(mktemp -d "$build/uninstall-check.XXXXXX") || exit 1
trap 'rm -rf "$scratch"' EXIT
trap 'exit 1' HUP INT TERM
prefix=$scratch/prefix
fail() { echo "FAIL: $*"; exit 1; }
files() { (cd "$prefix" && find . ! -type d | sort); }

cmake --install "$build" --prefix "$prefix" >"$scratch/log" 2>&1 || fail "install: $(cat "$scratch/log")"
[ -x "$prefix/bin/velkorn" ] || fail "install put no velkorn in $prefix/bin: $(files)"
echo theirs > "$prefix/bin/theirs"  # another program's file beside ours
cmake -DBUILD_DIR="$build" -DPREFIX="$prefix" -P "$src/cmake/uninstall.cmake" >"$scratch/log" 2>&1 ||
  fail "uninstall: $(cat "$scratch/log")"
left=$(files)
[ "$left" = ./bin/theirs ] || fail "after uninstall, $prefix holds: $left"
