#!/bin/sh
# SPDX-License-Identifier: BSD-2-Clause
# Packs the build into a .deb, checks its fields and contents, unpacks it
# into a scratch folder and runs both programs from there.
#   check_deb_package.sh BUILD_DIR VERSION
set -u
build=$1 version=$2
command -v dpkg-deb >/dev/null || { echo "dpkg-deb is not installed"; exit 77; }
command -v dpkg-shlibdeps >/dev/null || { echo "dpkg-shlibdeps is not installed (dpkg-dev)"; exit 77; }
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

(cd "$build" && cpack -G DEB -B "$scratch/out" >"$scratch/cpack.log" 2>&1) ||
  { cat "$scratch/cpack.log"; fail "cpack"; }
deb=$(ls "$scratch"/out/velkorn_*.deb 2>/dev/null | head -1)
[ -n "$deb" ] || fail "no velkorn_*.deb made"

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = velkorn ] || fail "Package: $(field Package)"
[ "$(field Version)" = "$version" ] || fail "Version: $(field Version)"
[ "$(field Section)" = utils ] || fail "Section: $(field Section)"
[ -n "$(field Maintainer)" ] || fail "no Maintainer"
[ -n "$(field Description)" ] || fail "no Description"
field Depends | grep -q libsqlite3-0 || fail "Depends lacks libsqlite3-0: $(field Depends)"

contents=$(dpkg-deb --contents "$deb" | awk '{ print $NF }')
for path in ./usr/bin/velkorn ./usr/bin/velkorn-import \
            ./usr/share/man/man1/velkorn.1.gz ./usr/share/man/man1/velkorn-import.1.gz; do
  echo "$contents" | grep -qx "$path" || fail "$path missing from the package"
done
echo "$contents" | grep -q '^\./etc' && fail "the package must not install into /etc"

dpkg-deb -x "$deb" "$scratch/root" || fail "dpkg-deb -x"
bin=$scratch/root/usr/bin
"$bin/velkorn" --help 2>"$scratch/usage" >"$scratch/out.txt"; [ $? = 0 ] || fail "velkorn --help status"
grep -q '^Usage: ' "$scratch/usage" || fail "velkorn --help printed no usage"
# One event on every day of the year, so the run prints it whatever today is.
printf 'year\tmonth\tday\ttext\n' > "$scratch/every.tsv"
for m in 1 2 3 4 5 6 7 8 9 10 11 12; do
  for d in $(seq 1 31); do printf '2000\t%s\t%s\tan event\n' "$m" "$d"; done
done | awk -F'\t' '!(($2 == 2 && $3 > 29) || (($2 == 4 || $2 == 6 || $2 == 9 || $2 == 11) && $3 > 30))' \
  >> "$scratch/every.tsv"
"$bin/velkorn-import" "$scratch/every.db" "$scratch/every.tsv" 2>"$scratch/import.log" ||
  { cat "$scratch/import.log"; fail "velkorn-import"; }
out=$("$bin/velkorn" -d "$scratch/every.db") || fail "velkorn -d status"
[ "$out" = "2000 - an event" ] || fail "velkorn printed: $out"
zcat "$scratch/root/usr/share/man/man1/velkorn.1.gz" | grep -q '^\.SH EXIT STATUS' ||
  fail "velkorn.1.gz is not the manual page"
echo "ok: $(basename "$deb")"
