#!/usr/bin/env bash
# The packed npm package as a user gets it: installed from its archive into an empty project
# (no registry needed), its files are there, its command answers UCI and gives the bench
# signatures of bench/signature (the default evaluation's from the command line, the hand-made
# one in a session with Use NNUE false), and its README's examples run as written
# (package_examples.mjs: the library, the command, the worker in Chromium).
#
#   tests/web/package_test.sh BUILD
set -euo pipefail
cd "$(dirname "$0")/../.."
build=$(cd "$1" && pwd)
archive=$(ls "$build"/velloric-*.tgz | head -n 1)
signature=$(awk '$1 == 7 { print $2 }' bench/signature)
handmade=$(awk '$1 == "hce" && $2 == 7 { print $3 }' bench/signature)
fail() { echo "package_test: $*" >&2; exit 1; }
place=$(mktemp -d)
trap 'rm -rf "$place"' EXIT
(cd "$place" && npm init -y >/dev/null && npm install --no-audit --no-fund --offline "$archive" >/dev/null) \
  || fail "npm install of $archive failed"
installed=$place/node_modules/velloric
for file in index.js index.mjs index.d.ts velloric.js velloric-threads.wasm velloric-plain.wasm README.md LICENSE package.json; do
  [ -f "$installed/$file" ] || fail "no $file in the package"
done
grep -q '"license": "GPL-3.0-only"' "$installed/package.json" || fail "no GPL-3.0-only licence"
grep -q "new Worker('node_modules/velloric/velloric.js')" "$installed/README.md" || fail "no worker example"
reply=$(printf 'uci\nisready\nquit\n' | "$place/node_modules/.bin/velloric")
grep -q '^uciok$' <<<"$reply" && grep -q '^readyok$' <<<"$reply" || fail "the command did not answer: $reply"
bench=$("$place/node_modules/.bin/velloric" bench 7)
grep -q "^Nodes : $signature\$" <<<"$bench" || fail "bench 7: $(grep Nodes <<<"$bench")"
[ -n "$handmade" ] || fail "bench/signature gives no hand-made count for depth 7"
hbench=$(printf 'setoption name Use NNUE value false\nbench 7\nquit\n' | "$place/node_modules/.bin/velloric")
grep -q "^Nodes : $handmade\$" <<<"$hbench" || fail "bench 7 with Use NNUE false: $(grep Nodes <<<"$hbench")"
node tests/web/package_examples.mjs "$place" ../shared/polyglot/test.bin || fail "the README's examples"
echo "package_test: $(basename "$archive") installs, answers UCI and gives bench 7 = $signature nodes" \
  "($handmade with Use NNUE false)"
