#!/bin/sh
# SPDX-License-Identifier: BSD-2-Clause
# Runs the package's autopkgtests (debian/tests) on the .deb that
# check_deb_package.sh built, as Debian's CI runs them: in a bare testbed
# of this machine's Debian release, brought up to date, given only what
# the tests depend on. The testbed is a debootstrap minbase tree, made once
# and kept as a tarball: the one VELKORN_TESTBED names, else one in the
# system's cache folder /var/cache/velkorn-testbed (the run needs root),
# not the build folder: debootstrap and autopkgtest take no path with
# blanks, which a checkout may have, and a fresh clone would make the
# testbed again. Each run unpacks a fresh copy in the tarball's folder and
# removes it after: nothing is written in the home folder or in /tmp.
# autopkgtest's chroot testbed needs root, and apt in it the network.
#   check_autopkgtest.sh SOURCE_DIR PACKAGE_DIR
set -u
src=$1 packages=$2
skip() { echo "SKIP: $*"; exit 77; }
fail() { echo "FAIL: $*"; exit 1; }
if [ -n "${VELKORN_TESTBED:-}" ]; then
  cache=$(cd "$(dirname "$VELKORN_TESTBED")" 2>/dev/null && pwd) ||
    fail "VELKORN_TESTBED=$VELKORN_TESTBED: no such folder $(dirname "$VELKORN_TESTBED")"
else
  cache=/var/cache/velkorn-testbed
fi
# What the run makes goes with it, also when it is stopped.
tree= part= run=
cleanup() {
  if [ -n "$tree" ]; then rm -rf "$tree" "$tree.log"; fi
  if [ -n "$part" ]; then rm -f "$part"; fi
  if [ -n "$run" ]; then rm -rf "$run"; fi
}
trap cleanup EXIT
trap 'exit 1' HUP INT TERM

[ "$(id -u)" = 0 ] || skip "autopkgtest's chroot testbed needs root"
command -v autopkgtest >/dev/null ||
  skip "autopkgtest is not installed (make deps, as root, installs it)"
deb=$(ls "$packages"/velkorn_*.deb 2>/dev/null) ||
  skip "no package was built to test (DebianPackage.BuildsChecksAndInstalls builds it)"
case $cache in
  *[[:space:]]*) skip "the testbed cache $cache has blanks, which debootstrap does not take" ;;
esac

release=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
[ -n "$release" ] || skip "/etc/os-release names no Debian release to make a testbed of"
tarball=${VELKORN_TESTBED:-$cache/$release-$(dpkg --print-architecture)-minbase.tar}
if [ ! -f "$tarball" ]; then
  command -v debootstrap >/dev/null ||
    skip "no testbed, and debootstrap is not installed to make one (make deps, as root)"
  mkdir -p "$cache" || fail "cannot make $cache"
  tree=$(mktemp -d "$cache/making.XXXXXX") || fail "cannot make a folder in $cache"
  part=$tarball.part
  chmod 755 "$tree"  # the testbed's root folder, open to its users as on any system
  echo "making the testbed once, in $cache: debootstrap --variant=minbase $release"
  if ! debootstrap --variant=minbase "$release" "$tree" >"$tree.log" 2>&1; then
    why=$(grep -m1 '^E: ' "$tree.log" || tail -1 "$tree.log")
    skip "debootstrap could not make a $release testbed: $why"
  fi
  tar -C "$tree" -cf "$part" . && mv "$part" "$tarball" || fail "cannot write $tarball"
  cleanup
  tree= part=
fi

mkdir -p "$cache" || fail "cannot make $cache"
run=$(mktemp -d "$cache/run.XXXXXX") || fail "cannot make a folder in $cache"
mkdir "$run/testbed" "$run/source"
tar -C "$run/testbed" -xf "$tarball" || fail "cannot unpack the testbed $tarball"
# autopkgtest copies the whole source tree into the testbed, build folders
# and all; the tests need only debian/. The .deb, too, comes by a path
# without blanks.
cp -a "$src/debian" "$run/source/" && cp "$deb" "$run/" || fail "cannot copy into $run"

autopkgtest --apt-upgrade --output-dir "$run/out" "$run/${deb##*/}" "$run/source/" \
  -- chroot "$run/testbed" >"$run/log" 2>&1
status=$?
summary=$(cat "$run/out/summary" 2>/dev/null)
if [ $status != 0 ]; then
  # Without the archive the testbed cannot get the package's dependencies.
  unreachable=$(grep -m1 -E 'Temporary failure resolving|Could not connect|Failed to fetch' "$run/log")
  [ -z "$unreachable" ] || skip "the testbed cannot reach the Debian archive: $unreachable"
  # What the tests said, else how the testbed failed.
  if ls "$run"/out/*-std* >/dev/null 2>&1; then
    for said in "$run"/out/*-std*; do echo "--- ${said##*/}"; cat "$said"; done
  else
    tail -40 "$run/log"
  fi
  fail "autopkgtest (status $status) in a bare $release testbed: $summary"
fi
echo "ok: autopkgtest in a bare $release testbed:"
echo "$summary"
