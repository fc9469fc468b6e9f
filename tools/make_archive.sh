#!/usr/bin/env bash
# Packs programs with the README and the licence into ARCHIVE (.tar.gz or .zip, by its name), all
# in one folder named after the archive, stripped of symbols (the cross toolchains' strip for
# theirs).
#
#   tools/make_archive.sh ARCHIVE PROGRAM...
set -euo pipefail
cd "$(dirname "$0")/.."
archive=$1
shift
name=$(basename "$archive")
name=${name%.tar.gz}
name=${name%.zip}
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
cp README.md LICENSE "$stage/$name/"
out=$(pwd)/$archive
case $archive in
  *.zip) (cd "$stage" && cmake -E tar cf "$out" --format=zip "$name") ;;
  *.tar.gz) (cd "$stage" && cmake -E tar czf "$out" "$name") ;;
  *) echo "make_archive.sh: $archive is neither .zip nor .tar.gz" >&2; exit 1 ;;
esac
echo "$archive: $(cd "$stage" && ls "$name" | tr '\n' ' ')"
