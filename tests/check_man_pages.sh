#!/bin/sh
# SPDX-License-Identifier: BSD-2-Clause
# Renders each manual page with every groff warning on; any output fails.
command -v groff >/dev/null || { echo "groff is not installed (Debian package groff-base)"; exit 77; }
status=0
for page in "$@"; do
  out=$(groff -man -ww -z "$page" 2>&1)
  if [ -n "$out" ]; then
    echo "$page:"; echo "$out"; status=1
  fi
done
exit $status
