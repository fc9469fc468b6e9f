#!/usr/bin/env bash
# A whole GUI session with a built program, run where a test program cannot start it as a child
# (a Windows .exe under Wine, an ARM64 program under qemu): the protocol, the searches and their
# limits, threads, a tablebase root answer, the bench signatures (the default evaluation's, the
# hand-made and the network's), perft, stop, quit, "\r\n" line ends, bad tablebase and network
# paths, long lines and a GUI that closes the pipe. Fails at the first wrong answer.
#
#   tests/cross/uci_session.sh "RUNNER" PROGRAM TABLES
# RUNNER runs the program ("wine", "qemu-aarch64", "node" for the WebAssembly program's
# velloric.js, or "" for none); TABLES is the test tables' folder as the program names it (for
# Windows, a path with a drive letter and backslashes). The bench signatures are bench/signature's.
set -uo pipefail
runner=$1 program=$2 tables=$3
signature=$(awk '$1 == 13 { print $2 }' "$(dirname "$0")/../../bench/signature")
fail() { echo "uci_session: $program: $*" >&2; [ -n "${engine_pid:-}" ] && kill "$engine_pid" 2>/dev/null; exit 1; }
now() { date +%s%3N; }

coproc ENGINE { $runner "$program" 2>&1; }
engine_pid=$ENGINE_PID  # bash unsets ENGINE_PID as soon as the program ends
to=${ENGINE[1]} from=${ENGINE[0]}
send() { printf '%s\n' "$1" >&"$to"; }
# Waits for a line that starts with $1 (at most $2 seconds) and leaves it in $reply; the lines
# before it are in $seen.
expect() {
  local line deadline=$(( $(date +%s) + $2 ))
  seen=""
  while [ "$(date +%s)" -le "$deadline" ] && IFS= read -r -t 5 line <&"$from"; do
    line=${line%$'\r'}
    if [[ $line == "$1"* ]]; then reply=$line; return 0; fi
    seen+="$line"$'\n'
  done
  fail "no \"$1\" within $2 s; last lines: $(tail -n 3 <<<"$seen" | tr '\n' '|')"
}

send uci; expect uciok 60
[[ $seen == *"id name Velloric"* ]] || fail "no id line before uciok"
printf 'isready\r\n' >&"$to"; expect readyok 10  # a console's line end
# Spaces, tabs and carriage returns around and between words: each command answered as without them.
for line in 'isready ' $'\tisready\r' $'\risready' ' isready  '; do
  printf '%s\n' "$line" >&"$to"; expect readyok 10
done
printf 'setoption name\tMultiPV  value 1 \n' >&"$to"; expect "info string set MultiPV to 1" 10
printf 'position startpos moves e2e4\t\nprint\n' >&"$to"; expect "fen: " 10
[ "$reply" = "fen: rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0" ] || fail "a tab after the last move: $reply"
for stop in 'stop ' $'stop\t' ' stop'; do
  send "go infinite"; sleep 0.3
  printf '%s\n' "$stop" >&"$to"; expect bestmove 10
done
send "go ponder wtime 2000 btime 2000"; sleep 0.3
printf 'ponderhit \n' >&"$to"; expect bestmove 10

send "position startpos moves e2e4 e7e5"
send "go depth 12"; expect bestmove 120
[[ $seen == *"info depth 12 "* ]] || fail "no depth-12 report"

send "position startpos"
start=$(now); send "go movetime 500"; expect bestmove 30; took=$(( $(now) - start ))
[ "$took" -ge 450 ] && [ "$took" -le 3000 ] || fail "go movetime 500 answered after $took ms"

send "setoption name Threads value 4"
send "isready"; expect readyok 10
send "go depth 12"; expect bestmove 120

# Tables through a path of the program's own system, then paths that find nothing.
send "setoption name SyzygyPath value $tables"; expect "info string found" 30
[ "$reply" != "info string found 0 tablebases" ] || fail "no tables in $tables"
expect "info string set SyzygyPath to $tables" 5
send "position fen 8/8/8/4k3/8/8/8/KQ6 w - - 0 1"
send "go depth 5"; expect bestmove 30
[[ $seen == *"info depth 127 seldepth 127 score cp "*" tbhits 1 "* ]] || fail "no tablebase root answer"
# The tables are still found behind a folder that does not exist, in a ";" list.
send "setoption name SyzygyPath value Q:\\nowhere;$tables"; expect "info string found" 30
[ "$reply" != "info string found 0 tablebases" ] || fail "no tables behind a missing folder"
for bad in 'Q:\nowhere\syzygy' "$tables/none" "$program"; do
  send "setoption name SyzygyPath value $bad"; expect "info string found 0 tablebases" 30
  send "go depth 6"; expect bestmove 30
done

# Paths that are no network are refused at once, the network in use kept: a pipe, whose opening
# would wait for a writer, and a device of endless bytes. ":" separates table folders as ";" does,
# but on Windows, where it belongs to drive letters.
if [[ $runner != *wine* ]]; then
  pipe=$(mktemp -u "${TMPDIR:-/tmp}/velloric_session_XXXXXX")
  mkfifo "$pipe" || fail "cannot make a pipe"
  for path in "$pipe" /dev/urandom; do
    send "setoption name EvalFile value $path"; expect "info string EvalFile $path refused: " 10
    send isready; expect readyok 10
  done
  rm -f "$pipe"
  send "setoption name SyzygyPath value /nowhere:$tables"; expect "info string found" 30
  [ "$reply" != "info string found 0 tablebases" ] || fail "no tables behind a missing folder in a \":\" list"
  # A folder reached through a link to its absolute path.
  linked=$(mktemp -d "${TMPDIR:-/tmp}/velloric_session_XXXXXX")
  ln -s "$tables" "$linked/tables"
  send "setoption name SyzygyPath value $linked/tables"; expect "info string found" 30
  rm -rf "$linked"
  [ "$reply" != "info string found 0 tablebases" ] || fail "no tables through a linked folder"
fi

# A 20 KB line whose 4000 moves come back to the start position, then one of 2.5 MB (a long game's
# moves, more than a stack holds).
for repeats in 1000 125000; do
  moves=$(printf ' g1f3 g8f6 f3g1 f6g8%.0s' $(seq "$repeats"))
  send "position startpos moves$moves"
  send "perft 5"; expect 4865609 120
done

send "go infinite"; sleep 0.5
start=$(now); send stop; expect bestmove 10; took=$(( $(now) - start ))
[ "$took" -le 2000 ] || fail "stop took $took ms"

send quit
wait "$engine_pid"; status=$?
[ "$status" = 0 ] || fail "quit ended with status $status"
unset engine_pid

# A GUI that closes the pipe: the program ends with status 1, as when standard input ends.
printf 'uci\nisready\n' | $runner "$program" >/dev/null 2>&1
status=$?
[ "$status" = 1 ] || fail "end of input gave status $status"

# The default evaluation's signature from the command line (bench/signature's plain "13"), then
# each evaluation's from "bench" in a session: the hand-made one ("hce 13") and the network's
# ("nnue 13").
bench=$($runner "$program" bench 13 2>&1 | tr -d '\r')
grep -q "^Nodes : $signature\$" <<<"$bench" || fail "bench 13: $(grep Nodes <<<"$bench")"
handmade=$(awk '$1 == "hce" && $2 == 13 { print $3 }' "$(dirname "$0")/../../bench/signature")
[ -n "$handmade" ] || fail "bench/signature gives no hand-made count for depth 13"
hbench=$(printf 'setoption name Use NNUE value false\nbench 13\nquit\n' | $runner "$program" 2>&1 | tr -d '\r')
grep -q "^Nodes : $handmade\$" <<<"$hbench" || fail "bench 13 with Use NNUE false: $(grep Nodes <<<"$hbench")"
network=$(awk '$1 == "nnue" && $2 == 13 { print $3 }' "$(dirname "$0")/../../bench/signature")
[ -n "$network" ] || fail "bench/signature gives no network count for depth 13"
nbench=$(printf 'setoption name Use NNUE value true\nbench 13\nquit\n' | $runner "$program" 2>&1 | tr -d '\r')
grep -q "^Nodes : $network\$" <<<"$nbench" || fail "bench 13 with the network: $(grep Nodes <<<"$nbench")"
echo "uci_session: $program: every answer as expected; $(grep -E '^(Nodes|NPS)' <<<"$bench" | tr '\n' ' ');" \
  "hand-made $(grep -E '^(Nodes|NPS)' <<<"$hbench" | tr '\n' ' '); with the network $(grep -E '^(Nodes|NPS)' <<<"$nbench" | tr '\n' ' ')"
