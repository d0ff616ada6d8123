#!/bin/sh
# SPDX-License-Identifier: BSD-2-Clause
# The importer's files stand in layers: the rules every wing shares at the
# top of import/, the wings (readers/, calendar/, writing/) above them,
# and the command (main, the table of formats, the summary, the progress
# line) above the wings. A file includes only from its own wing and from
# below: never from another wing, never from a layer above its own.
#   check_import_layers.sh IMPORT_DIR
cd "$1" || exit 1
command_files="main input_format summary progress"
status=0

# The layer of the header an #include names, as seen from the file that
# includes it: "shared", "command", or the wing's name.
layer_of() {
  case $1 in
    */*) echo "${1%%/*}" ;;
    *) base=${1%.*}
       for c in $command_files; do [ "$base" = "$c" ] && { echo command; return; }; done
       echo shared ;;
  esac
}

for file in *.h *.cpp */*.h */*.cpp; do
  own=$(layer_of "$file")
  grep -h '^#include "' "$file" | sed 's/^#include "//; s/".*//' | while IFS= read -r header; do
    [ -e "$header" ] || continue   # common/, outside the importer
    theirs=$(layer_of "$header")
    case $own:$theirs in
      *:shared | command:* ) ;;
      "$theirs:$theirs") ;;
      *) echo "$file ($own) includes $header ($theirs)"; exit 1 ;;
    esac
  done || status=1
done
exit $status
