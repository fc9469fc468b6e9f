#!/usr/bin/env bash
# Packs programs into ARCHIVE (.tar.gz or .zip, by its name), all in one folder named after the
# archive, stripped of symbols (the cross toolchains' strip for theirs), with a short README for
# people who run the programs (tools/release/archive_readme.txt filled in for the archive's
# system), the README (the user's manual) and the licence. The Windows archive's text files get
# Windows line ends and names ending in .txt, which Explorer opens with a double click.
#
#   tools/release/make_archive.sh ARCHIVE PROGRAM...
set -euo pipefail
cd "$(dirname "$0")/../.."
archive=$1
shift
name=$(basename "$archive")
name=${name%.tar.gz}
name=${name%.zip}
version=$(sed -n 's/.*"Velloric \([0-9.]*\).*/\1/p' src/uci/uci.cpp | head -n 1)
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
mkdir "$stage/$name"
for program in "$@"; do
  [ -f "$program" ] || { echo "make_archive.sh: $program was not built" >&2; exit 1; }
  cp "$program" "$stage/$name/"
  case $program in
    *.exe) x86_64-w64-mingw32-strip "$stage/$name/$(basename "$program")" ;;
    *-arm64) aarch64-linux-gnu-strip "$stage/$name/$(basename "$program")" ;;
    *) strip "$stage/$name/$(basename "$program")" ;;
  esac
done

case $name in
  *windows*)
    readme=README.txt full=README-full.txt licence=LICENSE.txt separator='";" (C:\syzygy\wdl;D:\syzygy\dtz)'
    which='velloric-avx2.exe     the fastest, for processors with AVX2: Intel Core and Xeon since
                      2013 (Haswell), AMD since 2015 (Excavator) and every Ryzen; it says
                      so at start-up when it cannot run on yours
velloric-popcnt.exe   for any other x86-64 processor of the last fifteen years (it has popcnt)
velloric.exe          for older processors; velloric-popcnt.exe says so at start-up when it
                      cannot run on yours
Each runs alone: no DLL and no installation is needed.'
    register='Unpack the zip into a folder of its own. In Arena: Engines > Install New Engine...,
pick velloric-avx2.exe (or the one for your processor) and answer UCI. In Cute Chess:
Tools > Settings > Engines > +, with the .exe as the command and UCI as the protocol.
BanksiaGUI, Fritz, ChessBase and Lucas Chess have the same "add UCI engine" step. File and folder names with letters beyond
ASCII work, whichever way the GUI sends them.' ;;
  *arm64*)
    readme=README full=README.md licence=LICENSE separator='";" (/sdcard/syzygy;/data/tables)'
    which='velloric-arm64   for ARM64 Linux: boards, Android phones, a Linux virtual machine on an
                 Apple Silicon Mac. It needs no library of the system.'
    register='On Android: copy velloric-arm64 to the phone and add it as an external UCI engine in
the chess app. In DroidFish, put the file in the DroidFish/uci folder of the phone'"'"'s
storage and choose it under Manage chess engines (the app makes it executable).
On ARM64 Linux: chmod +x velloric-arm64, then give its path to the GUI'"'"'s dialog for a
new engine and choose UCI.' ;;
  *)
    readme=README full=README.md licence=LICENSE separator='";" (/data/syzygy;/mnt/tables)'
    which='velloric-avx2     the fastest, for processors with AVX2 (grep -w avx2 /proc/cpuinfo):
                  Intel Core and Xeon since 2013 (Haswell), AMD since 2015 (Excavator)
                  and every Ryzen; it says so at start-up when it cannot run on yours
velloric-popcnt   for any other x86-64 processor of the last fifteen years (it has popcnt)
velloric          for older processors; velloric-popcnt says so at start-up when it cannot
                  run on yours
All are linked statically: they need no library of the system, so they run on any x86-64
Linux distribution, old or new.'
    register='Unpack the archive (tar xzf), then give the path of velloric-avx2 (or the one for your
processor) to the GUI'"'"'s dialog for a new engine and choose UCI (Cute Chess: Tools >
Settings > Engines > +). Started from a terminal, ./velloric-avx2 waits for UCI commands: try
"uci", then "quit".' ;;
esac
# Each placeholder line of the template is replaced by its text, which may span lines (passed
# through the environment: awk -v would take the backslashes of Windows paths as escapes).
version=$version which=$which register=$register full=$full licence=$licence separator=$separator awk '
  BEGIN { e["@VERSION@"] = ENVIRON["version"]; e["@FULL@"] = ENVIRON["full"]; e["@LICENSE@"] = ENVIRON["licence"]
          e["@SEPARATOR@"] = ENVIRON["separator"] }
  /^@WHICH@$/ { print ENVIRON["which"]; next }
  /^@REGISTER@$/ { print ENVIRON["register"]; next }
  { for (k in e) { i = index($0, k); if (i) $0 = substr($0, 1, i - 1) e[k] substr($0, i + length(k)) } print }
' tools/release/archive_readme.txt > "$stage/$name/$readme"
cp README.md "$stage/$name/$full"
cp LICENSE "$stage/$name/$licence"
case $name in
  *windows*) for f in "$readme" "$full" "$licence"; do sed -i 's/\r*$/\r/' "$stage/$name/$f"; done ;;
esac

case $archive in /*) out=$archive ;; *) out=$(pwd)/$archive ;; esac
case $archive in
  *.zip) (cd "$stage" && cmake -E tar cf "$out" --format=zip "$name") ;;
  *.tar.gz) (cd "$stage" && cmake -E tar czf "$out" "$name") ;;
  *) echo "make_archive.sh: $archive is neither .zip nor .tar.gz" >&2; exit 1 ;;
esac
echo "$archive: $(cd "$stage" && ls "$name" | tr '\n' ' ')"
