#!/usr/bin/env bash
# One check of the installed station: destdir | man_pages | options | package.
# Usage: install_test.sh CHECK BUILD_DIR SOURCE_DIR VERSION PROGRAM,PROGRAM,...
set -euo pipefail
check=$1 build=$2 src=$3 version=$4
IFS=, read -r -a programs <<<"$5"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# Every program and its manual page, and the station files, under PREFIX in ROOT.
check_tree() {
  local root=$1 prefix=$2
  for p in "${programs[@]}"; do
    [ -x "$root$prefix/bin/$p" ] || fail "$p not installed in $root$prefix/bin"
    [ -f "$root$prefix/share/man/man1/$p.1.gz" ] || fail "no manual page for $p"
  done
  # velkrpt --db hands its work to the database part installed beside it.
  if [[ " ${programs[*]} " == *" velksync "* ]]; then
    [ -x "$root$prefix/libexec/velk/velkrpt-db" ] || fail "velkrpt-db not installed"
    local out
    out=$("$root$prefix/bin/velkrpt" --db "host=$scratch/none dbname=x" 2>&1) && fail "velkrpt --db without a server passed"
    grep -q "can't connect" <<<"$out" || fail "velkrpt --db did not reach its database part: $out"
  fi
  for f in 58604 58604A 58605 58605A; do
    for e in EIS NUM; do
      [ -f "$root$prefix/share/velk/station/$f.$e" ] || fail "station file $f.$e missing"
    done
  done
}

# A program's --help and --version: status 0, text on standard output, nothing on
# standard error, and no terminal or port touched (standard input and output are not a
# terminal, TERM is unset, and the port named is a FIFO nobody writes: opening it for
# reading would block until the time-out).
check_options() {
  local bin=$1 p out
  mkfifo "$scratch/port"
  for p in "${programs[@]}"; do
    out=$(env -u TERM VELKPORT="$scratch/port" timeout 10 "$bin/$p" --version </dev/null \
          2>"$scratch/err") || fail "$p --version exited $?"
    [ "$out" = "$p (velk) $version" ] || fail "$p --version printed '$out'"
    [ ! -s "$scratch/err" ] || fail "$p --version wrote to standard error: $(cat "$scratch/err")"
    out=$(env -u TERM VELKPORT="$scratch/port" timeout 10 "$bin/$p" --help </dev/null \
          2>"$scratch/err") || fail "$p --help exited $?"
    grep -q "^usage: $p" <<<"$out" || fail "$p --help printed no usage: $out"
    grep -q -- "--version" <<<"$out" || [ "$p" = velkrpt ] || fail "$p --help names no --version"
    [ ! -s "$scratch/err" ] || fail "$p --help wrote to standard error"
  done
  rm -f "$scratch/port"
}

case $check in
destdir)
  DESTDIR="$scratch/root" cmake --install "$build" --prefix /usr >/dev/null
  check_tree "$scratch/root" /usr
  check_options "$scratch/root/usr/bin"
  ;;
man_pages)
  for p in "${programs[@]}"; do
    page=$src/docs/$p.1
    warnings=$(groff -ww -man -z "$page" 2>&1)
    [ -z "$warnings" ] || fail "groff warns about $p.1: $warnings"
    text=$(MANWIDTH=80 man -l "$page" 2>"$scratch/err" | col -b)
    [ ! -s "$scratch/err" ] || fail "man -l $p.1: $(cat "$scratch/err")"
    for section in NAME SYNOPSIS DESCRIPTION OPTIONS "EXIT STATUS"; do
      grep -q "^$section" <<<"$text" || fail "$p.1 has no $section section"
    done
    grep -q -- "--version" <<<"$text" || [ "$p" = velkrpt ] || fail "$p.1 does not document --version"
  done
  # velktest's page documents every variable of the README's table.
  text=$(MANWIDTH=80 man -l "$src/docs/velktest.1" | col -b)
  for v in $(sed -n 's/^| \(VELK[A-Z_]*\|USER\) |.*/\1/p' "$src/README.md"); do
    grep -q "$v" <<<"$text" || fail "velktest.1 does not document $v"
  done
  ;;
options)
  mkdir -p "$scratch/bin"
  for p in "${programs[@]}"; do
    ln -s "$(find "$build/src" -maxdepth 2 -type f -name "$p" -perm -u+x | head -1)" "$scratch/bin/"
  done
  check_options "$scratch/bin"
  ;;
package)
  (cd "$build" && cpack -G DEB -B "$scratch/pkg" >/dev/null)
  deb=$(ls "$scratch"/pkg/velk_"$version"-*.deb)
  dpkg-deb -I "$deb" control >"$scratch/control"
  grep -q '^Depends:.*libncurses' "$scratch/control" || fail "the package does not depend on ncurses"
  dpkg-deb -I "$deb" postinst | grep -q dialout || fail "no post-install note on dialout"
  dpkg -x "$deb" "$scratch/root"
  check_tree "$scratch/root" /usr
  [ -f "$scratch/root/usr/share/doc/velk/examples/60-velk-serial.rules" ] || fail "no udev rule"
  out=$("$scratch/root/usr/bin/velktest" --version) || fail "installed velktest --version failed"
  [ "$out" = "velktest (velk) $version" ] || fail "installed velktest --version printed '$out'"
  if command -v lintian >/dev/null; then
    lintian --allow-root "$deb" >"$scratch/lintian" 2>&1 || true
    if grep -q '^E:' "$scratch/lintian"; then fail "lintian: $(grep '^E:' "$scratch/lintian")"; fi
  else
    echo "lintian not installed: package not linted"
  fi
  ;;
*) fail "unknown check $check" ;;
esac
echo "install.$check passed"
