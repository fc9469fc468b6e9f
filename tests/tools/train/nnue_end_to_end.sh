#!/usr/bin/env bash
# The network's whole path in small: positions from a few self-play games, a few training steps,
# the network file written, then loaded by the engine and used in a search. Status 77 (skipped)
# where Debian's PyTorch is missing.
#
#   tests/tools/train/nnue_end_to_end.sh DATAGEN ENGINE
set -uo pipefail
datagen=$1 engine=$2
python=/usr/bin/python3
tools="$(cd "$(dirname "$0")/../../../tools" && pwd)"
if ! "$python" -c 'import numpy, torch' 2>/dev/null; then
  echo "PyTorch is not installed for $python (apt-get install python3-torch): skipped"
  exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

"$datagen" --out "$work/data.bin" --seed 7 --nodes 400 --positions 3000 >"$work/datagen.log" 2>&1 ||
  fail "datagen: $(tail -n 3 "$work/datagen.log")"
size=$(stat -c %s "$work/data.bin")
[ $((size % 32)) -eq 0 ] && [ "$size" -ge $((3000 * 32)) ] || fail "datagen wrote $size bytes"

"$python" "$tools/train/nnue_train.py" train "$work/data.bin" --out "$work/net.vlnn" --hidden 32 --steps 30 \
  --batch 256 --threads 2 >"$work/train.log" 2>&1 || fail "training: $(tail -n 3 "$work/train.log")"
[ -s "$work/net.vlnn" ] || fail "no network written"

# The engine takes the file, evaluates with it, and searches with it to a legal move. The search is
# read to its bestmove before "quit", which would end it unanswered.
coproc ENGINE { timeout 60 "$engine" 2>&1; }
printf '%s\n' "setoption name EvalFile value $work/net.vlnn" "setoption name Use NNUE value true" \
  "position startpos moves e2e4" eval "go depth 6" >&"${ENGINE[1]}"
session=""
while IFS= read -r line <&"${ENGINE[0]}"; do
  session+="$line"$'\n'
  [[ "$line" == bestmove* ]] && break
done
echo quit >&"${ENGINE[1]}"
wait
grep -q "^info string set EvalFile to $work/net.vlnn\$" <<<"$session" || fail "EvalFile not taken: $(grep 'info string' <<<"$session")"
grep -q "refused" <<<"$session" && fail "refused: $(grep refused <<<"$session")"
grep -q "^network eval -\?[0-9]" <<<"$session" || fail "eval shows no network value"
best=$(grep '^bestmove' <<<"$session" | awk '{ print $2 }')
[[ "$best" =~ ^[a-h][1-8][a-h][1-8][qrbn]?$ ]] || fail "no bestmove: $(tail -n 3 <<<"$session")"
net=$(grep '^network eval' <<<"$session" | awk '{ print $3 }')
echo "nnue_end_to_end: $(stat -c %s "$work/data.bin") bytes of records, a network of $(stat -c %s "$work/net.vlnn") bytes, network eval $net, bestmove $best"
