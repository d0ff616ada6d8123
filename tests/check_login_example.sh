#!/bin/sh
# SPDX-License-Identifier: BSD-2-Clause
# The login example is one line, given alike in the shipped example, the
# README, the package's README.Debian and the manual page.
#   check_login_example.sh SOURCE_DIR
set -u
src=$1
command -v groff >/dev/null || { echo "groff is not installed (Debian package groff-base)"; exit 77; }
line=$(grep -v '^#' "$src/examples/velkorn-login.sh")
[ "$(printf '%s\n' "$line" | wc -l)" = 1 ] || { echo "FAIL: the example is not one line: $line"; exit 1; }
status=0
check() {  # WHERE TEXT: TEXT holds the line, alone on a line of its own
  printf '%s\n' "$2" | sed 's/^ *//' | grep -qxF -- "$line" ||
    { echo "FAIL: $1 does not give the login example '$line'"; status=1; }
}
check README.md "$(cat "$src/README.md")"
check debian/README.Debian "$(cat "$src/debian/README.Debian")"
check man/velkorn.1 "$(groff -man -Tutf8 -P-cbou "$src/man/velkorn.1" 2>/dev/null)"
exit $status
