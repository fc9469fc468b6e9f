#!/usr/bin/env bash
# End-to-end check of the build as OpenBench runs it: `make EXE=NAME` in the repository root must
# leave ./NAME, a UCI engine whose `bench` reports the signature node count on the lines that
# OpenBench parses ("Nodes : N", "NPS : N"), the count of the default depth in bench/signature
# (its plain line, the default evaluation's); with Use NNUE false, the hand-made one ("hce").
set -euo pipefail
cd "$(dirname "$0")/../../.."
name=Velloric-test
trap 'rm -f "./$name"' EXIT
rm -f "./$name"

make EXE="$name" >/dev/null
[ -x "./$name" ] || { echo "FAIL: make EXE=$name left no ./$name"; exit 1; }

uci=$(printf 'uci\nquit\n' | "./$name")
grep -q '^id name Velloric' <<<"$uci" || { echo "FAIL: ./$name gave no id line"; exit 1; }
grep -q '^uciok$' <<<"$uci" || { echo "FAIL: ./$name did not answer uciok"; exit 1; }

signature=$(awk '$1 == 13 { print $2 }' bench/signature)
[ -n "$signature" ] || { echo "FAIL: bench/signature gives no count for depth 13"; exit 1; }

out=$("./$name" bench)
nodes=$(sed -n 's/.*Nodes *: *\([0-9][0-9]*\).*/\1/p' <<<"$out" | tail -n 1)
nps=$(sed -n 's/.*NPS *: *\([0-9][0-9]*\).*/\1/p' <<<"$out" | tail -n 1)
[ "$nodes" = "$signature" ] || { echo "FAIL: bench nodes '$nodes', expected $signature"; exit 1; }
[ -n "$nps" ] && [ "$nps" -gt 0 ] || { echo "FAIL: bench gave no NPS figure"; exit 1; }
handmade=$(awk '$1 == "hce" && $2 == 13 { print $3 }' bench/signature)
[ -n "$handmade" ] || { echo "FAIL: bench/signature gives no hand-made count for depth 13"; exit 1; }
hout=$(printf 'setoption name Use NNUE value false\nbench 13\nquit\n' | "./$name")
hnodes=$(sed -n 's/.*Nodes *: *\([0-9][0-9]*\).*/\1/p' <<<"$hout" | tail -n 1)
[ "$hnodes" = "$handmade" ] || { echo "FAIL: bench nodes with Use NNUE false '$hnodes', expected $handmade"; exit 1; }
echo "make EXE=$name: $(head -n 1 <<<"$uci" | cut -c9-), bench $nodes nodes, $nps nps; hand-made $hnodes nodes"
