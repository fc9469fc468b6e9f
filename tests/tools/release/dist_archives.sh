#!/usr/bin/env bash
# What a user downloads: the archives of `make dist`, checked as they are unpacked. Each has its
# programs, a short README for people who run them (which file, how to register it, the options),
# the README (the user's manual) and the licence; the Windows archive's text files have Windows
# line ends and names Explorer opens. The programs name what they are, answer as UCI engines, and the Linux
# x86-64 ones need no C++ runtime of the system.
#
#   tests/tools/release/dist_archives.sh [DIST]    (DIST: a folder of archives; default: make dist, then dist/)
set -uo pipefail
cd "$(dirname "$0")/../../.."
dist=${1:-}
if [ -z "$dist" ]; then
  make dist JOBS="${JOBS:-3}" >/dev/null || { echo "FAIL: make dist"; exit 1; }
  dist=dist
fi
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
version=$(sed -n 's/.*"Velloric \([0-9.]*\).*/\1/p' src/uci/uci.cpp | head -n 1)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# unpack ARCHIVE: the archive's one folder, unpacked in $work.
unpack() {
  (cd "$work" && cmake -E tar xf "$OLDPWD/$1") || fail "$1 does not unpack"
  echo "$work/$(basename "${1%.tar.gz}" .zip)"
}

# check_files FOLDER FILE...: exactly these files.
check_files() {
  local folder=$1; shift
  local want have
  want=$(printf '%s\n' "$@" | sort)
  have=$(cd "$folder" && ls | sort)
  [ "$want" = "$have" ] || fail "$(basename "$folder") holds: $(echo $have), not: $(echo $want)"
}

# check_short_readme FILE PROGRAM...: names every program, says how to register one and shows the options.
check_short_readme() {
  local file=$1; shift
  [ -f "$file" ] || { fail "no short README $(basename "$file")"; return; }
  [ "$(wc -l < "$file")" -le 80 ] || fail "$file is no short README ($(wc -l < "$file") lines)"
  for p in "$@"; do grep -q "$p" "$file" || fail "$file does not name $p"; done
  grep -q "UCI" "$file" || fail "$file does not say to register a UCI engine"
  local option
  while IFS= read -r option; do
    grep -q "^$option " "$file" || grep -q "^$option, \|, $option " "$file" || fail "$file does not show the option $option"
  done <<<"$options"
}

# uci_name RUNNER PROGRAM: the program's id name line.
uci_name() { printf 'uci\nquit\n' | $1 "$2" 2>/dev/null | tr -d '\r' | grep '^id name '; }

linux=$dist/velloric-$version-linux-x86-64.tar.gz
windows=$dist/velloric-$version-windows-x86-64.zip
arm64=$dist/velloric-$version-linux-arm64.tar.gz
for a in "$linux" "$windows" "$arm64"; do [ -f "$a" ] || fail "no $a"; done
[ "$failures" = 0 ] || exit 1

folder=$(unpack "$linux")
# The options a short README shows: every one the program lists.
options=$(printf 'uci\nquit\n' | "$folder/velloric" | sed -n 's/^option name \(.*\) type .*/\1/p')
[ "$(wc -l <<<"$options")" -ge 10 ] || fail "velloric lists no options"
check_files "$folder" velloric velloric-popcnt velloric-avx2 README README.md LICENSE
check_short_readme "$folder/README" velloric-avx2 velloric-popcnt velloric
cmp -s "$folder/README.md" README.md || fail "the Linux archive's README.md is not the README"
for p in velloric velloric-popcnt velloric-avx2; do
  # A program built against a newer C++ runtime than a user's system has would not start there.
  if objdump -T "$folder/$p" 2>/dev/null | grep -q 'GLIBCXX_\|CXXABI_'; then
    fail "$p needs the system's C++ runtime: $(objdump -T "$folder/$p" | grep -o 'GLIBCXX_[0-9.]*' | sort -uV | tail -n 1)"
  fi
  readelf -d "$folder/$p" 2>/dev/null | grep -q 'NEEDED.*lib\(stdc++\|gcc_s\)' && fail "$p links libstdc++ or libgcc_s"
done
[ "$(uci_name "" "$folder/velloric-popcnt")" = "id name Velloric $version (POPCNT)" ] || fail "velloric-popcnt names itself: $(uci_name "" "$folder/velloric-popcnt")"
if grep -qw avx2 /proc/cpuinfo; then
  [ "$(uci_name "" "$folder/velloric-avx2")" = "id name Velloric $version (AVX2)" ] || fail "velloric-avx2 names itself: $(uci_name "" "$folder/velloric-avx2")"
fi

folder=$(unpack "$windows")
check_files "$folder" velloric.exe velloric-popcnt.exe velloric-avx2.exe README.txt README-full.txt LICENSE.txt
check_short_readme "$folder/README.txt" velloric-avx2.exe velloric-popcnt.exe velloric.exe
for f in README.txt README-full.txt LICENSE.txt; do
  [ -f "$folder/$f" ] || continue
  # Every line ends in "\r\n": a line feed without its carriage return shows as one long line.
  lines=$(wc -l < "$folder/$f")
  crlf=$(grep -c $'\r$' "$folder/$f")
  [ "$lines" -gt 0 ] && [ "$lines" = "$crlf" ] || fail "$f: $crlf of $lines lines end in CRLF"
done
tr -d '\r' < "$folder/README-full.txt" 2>/dev/null | cmp -s - README.md || fail "README-full.txt is not the README"

folder=$(unpack "$arm64")
check_files "$folder" velloric-arm64 README README.md LICENSE
check_short_readme "$folder/README" velloric-arm64
if command -v qemu-aarch64 >/dev/null; then
  name=$(uci_name qemu-aarch64 "$folder/velloric-arm64")
  [ "$name" = "id name Velloric $version (ARM64)" ] || fail "velloric-arm64 names itself: $name"
fi

[ "$failures" = 0 ] || exit 1
echo "dist_archives: every archive as expected"
