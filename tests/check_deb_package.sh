#!/bin/sh
# SPDX-License-Identifier: BSD-2-Clause
# Builds the Debian package as `make deb` does (once; the .deb is copied
# to PACKAGE_DIR, where check_autopkgtest.sh finds it), then checks its
# fields, files and hardening, runs its programs from an unpacked copy,
# plays its maintainer scripts' decisions about /etc/velkorn.db against
# scratch roots, runs a plain `velkorn` as nobody after a real postinst in
# a private mount namespace (as root), and runs lintian where installed.
# The package is built with nocheck: its suite is the one that runs this
# script. The real /etc is never touched.
#   check_deb_package.sh SOURCE_DIR PACKAGE_DIR VERSION [FAKETIME_LIB]
set -u
src=$1 packages=$2 version=$3 faketime=${4:-}
shipped=/usr/share/velkorn/velkorn.db
skip() { echo "SKIP: $*"; exit 77; }
command -v dpkg-buildpackage >/dev/null || skip "dpkg-buildpackage is not installed (dpkg-dev)"
unmet=$(cd "$src" && dpkg-checkbuilddeps 2>&1) ||
  skip "${unmet#*: error: } (make deps, as root, installs them)"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
trap 'exit 1' HUP INT TERM
chmod 755 "$scratch"  # nobody runs the unpacked velkorn from here
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
die() { echo "FAIL: $*"; exit 1; }

rm -f "$packages"/velkorn_*.deb
deb=$(DEB_BUILD_OPTIONS="nocheck ${DEB_BUILD_OPTIONS:-}" sh "$src/tools/build-deb" "$scratch/out" 2) ||
  die "the package build (tools/build-deb)"
changes=$(ls "$scratch"/out/velkorn_*.changes)
mkdir -p "$packages" && cp "$deb" "$packages/" || die "cannot copy the .deb to $packages"

# Fields.
field() { dpkg-deb -f "$deb" "$1"; }
for pair in "Package=velkorn" "Version=$version" "Section=utils" "Priority=optional" \
            "Architecture=$(dpkg --print-architecture)" "Multi-Arch=foreign" \
            "Suggests=calendar, sqlite3"; do
  [ "$(field "${pair%%=*}")" = "${pair#*=}" ] || fail "${pair%%=*}: $(field "${pair%%=*}"), not ${pair#*=}"
done
[ -n "$(field Maintainer)" ] || fail "no Maintainer"
depends=$(field Depends)
# At least 3.31.0, for the hardening calls; the symbols used may ask more.
sqlite_needed=$(echo "$depends" | sed -n 's/.*libsqlite3-0 (>= \([^)]*\)).*/\1/p')
[ -n "$sqlite_needed" ] && dpkg --compare-versions "$sqlite_needed" ge 3.31.0 ||
  fail "Depends lacks libsqlite3-0 (>= 3.31.0), which the hardening calls need: $depends"

# Files.
contents=$(dpkg-deb --contents "$deb" | awk '{ print $6 }')
for path in ./usr/bin/velkorn ./usr/bin/velkorn-import \
            ./usr/share/man/man1/velkorn.1.gz ./usr/share/man/man1/velkorn-import.1.gz \
            ".$shipped" ./usr/share/doc/velkorn/copyright ./usr/share/doc/velkorn/changelog.gz \
            ./usr/share/doc/velkorn/README.Debian ./usr/share/doc/velkorn/examples/velkorn-login.sh; do
  echo "$contents" | grep -qx "$path" || fail "$path missing from the package"
done
echo "$contents" | grep -q '^\./etc' && fail "the package must not ship files in /etc"
dpkg-deb -x "$deb" "$scratch/root" || die "dpkg-deb -x"
dpkg-deb -e "$deb" "$scratch/control" || die "dpkg-deb -e"
root=$scratch/root
for script in postinst postrm; do
  [ -x "$scratch/control/$script" ] || fail "no executable $script"
done
grep -qx '\[ -t 1 \] && velkorn -r 2>/dev/null' "$root/usr/share/doc/velkorn/examples/velkorn-login.sh" ||
  fail "the login example lacks its line"

# Debian's hardening flags reached both programs: PIE, RELRO, -z now, the
# stack protector and _FORTIFY_SOURCE's checked functions.
for bin in velkorn velkorn-import; do
  elf=$root/usr/bin/$bin
  readelf -h "$elf" | grep -q 'Type: *DYN' || fail "$bin is not PIE"
  readelf -lW "$elf" | grep -q GNU_RELRO || fail "$bin has no RELRO"
  readelf -dW "$elf" | grep -q 'FLAGS.*BIND_NOW' || fail "$bin is not linked with -z now"
  symbols=$(readelf --dyn-syms -W "$elf")
  echo "$symbols" | grep -q '__stack_chk_fail' || fail "$bin has no stack protector"
  echo "$symbols" | grep -q '__[a-z]*_chk@' || fail "$bin calls no _FORTIFY_SOURCE checked function"
done

# Only velkorn, whose start-up counts, links the C++ runtime in.
needed() { readelf -dW "$root/usr/bin/$1" | grep -c 'NEEDED.*libstdc++'; }
[ "$(needed velkorn)" = 0 ] || fail "velkorn loads the shared C++ runtime"
[ "$(needed velkorn-import)" = 1 ] || fail "velkorn-import does not load the shared C++ runtime"

# The programs run from the package.
"$root/usr/bin/velkorn" --help 2>"$scratch/usage" >/dev/null || fail "velkorn --help status"
grep -q '^Usage: ' "$scratch/usage" || fail "velkorn --help printed no usage"
printf 'year\tmonth\tday\ttext\n1969\t7\t20\tan event\n' > "$scratch/mine.tsv"
"$root/usr/bin/velkorn-import" "$scratch/mine.db" "$scratch/mine.tsv" 2>"$scratch/import.log" ||
  fail "velkorn-import: $(cat "$scratch/import.log")"

# On 20 July the shipped chronology holds entries of calendar.history and
# calendar.music (so it is made of the calendar files, not the sample).
on_july_20() {  # velkorn's output on 20 July 2026 at noon UTC, with ARGS
  FAKETIME='@2026-07-20 12:00:00' LD_PRELOAD=$faketime TZ=UTC "$@"
}
if [ -n "$faketime" ] && [ -r "$faketime" ]; then
  out=$(on_july_20 "$root/usr/bin/velkorn" -d "$root$shipped") || fail "velkorn -d the shipped chronology: status"
  for line in "1969 - Armstrong and Aldrin land on moon" "1947 - Carlos Santana is born in Autlan, Mexico"; do
    echo "$out" | grep -qxF "$line" || fail "the shipped chronology lacks '$line' on 20 July: $out"
  done
  [ "$(on_july_20 "$root/usr/bin/velkorn" -d "$scratch/mine.db")" = "1969 - an event" ] ||
    fail "velkorn -d a database of velkorn-import's"
else
  echo "note: libfaketime missing; the shipped chronology's entries were not checked"
fi

# The maintainer scripts' decisions, in scratch roots (dpkg hands scripts
# the root they work on as DPKG_ROOT): what /etc/velkorn.db is before,
# the script and its arguments, what it must be after.
#   none: absent; ours: the link to the shipped file; file: the
#   administrator's own file; elsewhere: a link of theirs to a file;
#   dangling: a link of theirs to nothing.
state() {  # what ROOT/etc/velkorn.db is, in the words above
  link=$1/etc/velkorn.db
  if [ -L "$link" ]; then
    case $(readlink "$link") in
      "$shipped") echo ours ;;
      /srv/mine.db) [ -e "$1/srv/mine.db" ] && echo elsewhere || echo dangling ;;
      *) echo "a link to $(readlink "$link")" ;;
    esac
  elif [ -f "$link" ] && [ "$(cat "$link")" = admin ]; then echo file
  elif [ -e "$link" ]; then echo "something else"
  else echo none
  fi
}
make_state() {  # ROOT STATE: prepares ROOT/etc/velkorn.db
  mkdir -p "$1/etc" "$1/srv" "$1$(dirname "$shipped")"
  : > "$1$shipped"
  case $2 in
    ours) ln -s "$shipped" "$1/etc/velkorn.db" ;;
    file) echo admin > "$1/etc/velkorn.db" ;;
    elsewhere) : > "$1/srv/mine.db"; ln -s /srv/mine.db "$1/etc/velkorn.db" ;;
    dangling) ln -s /srv/mine.db "$1/etc/velkorn.db" ;;
  esac
}
n=0
while IFS='|' read -r name before script args after; do
  n=$((n + 1))
  case_root=$scratch/case$n
  make_state "$case_root" "$before"
  # The link made in a scratch root points at the real shipped path, which
  # need not exist here; state() reads the link itself.
  # shellcheck disable=SC2086
  DPKG_ROOT=$case_root sh "$scratch/control/$script" $args >"$case_root.log" 2>&1 ||
    fail "$name: $script $args failed: $(cat "$case_root.log")"
  got=$(state "$case_root")
  [ "$got" = "$after" ] || fail "$name: /etc/velkorn.db is $got after $script $args, expected $after"
done <<'CASES'
install where nothing is: link made|none|postinst|configure|ours
install keeps the administrator's file|file|postinst|configure|file
install keeps their link elsewhere|elsewhere|postinst|configure|elsewhere
install keeps their dangling link|dangling|postinst|configure|dangling
reinstall after remove keeps our link|ours|postinst|configure 1.0.0|ours
upgrade does not bring back a removed link|none|postinst|configure 0.9|none
upgrade keeps the administrator's file|file|postinst|configure 0.9|file
remove keeps our link|ours|postrm|remove|ours
remove keeps the administrator's file|file|postrm|remove|file
purge removes our link|ours|postrm|purge|none
purge keeps the administrator's file|file|postrm|purge|file
purge keeps their link elsewhere|elsewhere|postrm|purge|elsewhere
purge keeps their dangling link|dangling|postrm|purge|dangling
purge with nothing there|none|postrm|purge|none
CASES

# The whole road as root: in a private mount namespace whose /etc and
# /usr/share are overlays over the real ones, the package's files are
# added, its postinst runs as dpkg runs it, and a plain `velkorn`, run as
# nobody, finds /etc/velkorn.db and prints the day's events.
plain_run() {
  mkdir -p "$scratch/etc-up" "$scratch/etc-work" "$scratch/share-up" "$scratch/share-work"
  cp -a "$root/usr/share/velkorn" "$scratch/share-up/"
  unshare --mount --propagation private sh -c '
    s=$1; shift
    mount -t overlay overlay -o "lowerdir=/etc,upperdir=$s/etc-up,workdir=$s/etc-work" /etc &&
    mount -t overlay overlay -o "lowerdir=/usr/share,upperdir=$s/share-up,workdir=$s/share-work" \
      /usr/share || exit 125
    rm -f /etc/velkorn.db  # within the overlay: as on a machine without one
    sh "$s/control/postinst" configure || exit 1
    runuser -u nobody -- env FAKETIME="@2026-07-20 12:00:00" LD_PRELOAD="$1" TZ=UTC \
      "$s/root/usr/bin/velkorn"' sh "$scratch" "$faketime" >"$scratch/plain.out" 2>&1
}
if [ "$(id -u)" = 0 ] && command -v runuser >/dev/null && [ -n "$faketime" ] &&
   unshare --mount --propagation private true 2>/dev/null &&
   runuser -u nobody -- test -x "$scratch"; then
  real_before=$(state "")
  plain_run
  status=$?
  if [ $status = 125 ]; then
    echo "note: no overlay mounts here; a plain velkorn after postinst was not run"
  elif [ $status != 0 ] || ! grep -qxF "1969 - Armstrong and Aldrin land on moon" "$scratch/plain.out"; then
    fail "a plain velkorn as nobody after postinst (status $status): $(cat "$scratch/plain.out")"
  fi
  [ "$(state "")" = "$real_before" ] || fail "the real /etc/velkorn.db changed"
else
  echo "note: not root, or no private mount namespace (a chroot), runuser or libfaketime here,"
  echo "  or nobody cannot enter $scratch; a plain velkorn after postinst was not run"
fi

# lintian on the source and binary packages, with every tag shown
# (pedantic, experimental and informational too): none but for a
# placeholder mail address. Its temporary files go with the scratch folder.
if command -v lintian >/dev/null; then
  TMPDIR=$scratch lintian -EvIL +pedantic "$changes" >"$scratch/lintian.out" 2>&1
  status=$?
  tags=$(grep -E '^[EWIPXCO]: ' "$scratch/lintian.out" | grep -v ' bogus-mail-host')
  [ -z "$tags" ] || fail "lintian: $tags"
  # lintian fails only for errors; a failure without one is lintian's own.
  [ $status = 0 ] || grep -q '^E: ' "$scratch/lintian.out" ||
    fail "lintian did not run (status $status): $(cat "$scratch/lintian.out")"
else
  echo "note: lintian is not installed; the package was not checked with it"
fi

[ $failures = 0 ] || exit 1
echo "ok: $(basename "$deb"), $n maintainer-script cases"
