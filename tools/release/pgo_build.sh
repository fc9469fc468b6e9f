#!/usr/bin/env bash
# The profile-guided Release build behind `make`:
#   1. an instrumented build of the programs in BUILD-pgo,
#   2. a training run of each program by itself (bench, perft, and tablebase searches where
#      ../shared/syzygy is present), writing its profile to BUILD-pgo/profile,
#   3. the final build in BUILD from that profile.
# Steps whose inputs did not change are skipped. If the compiler cannot do it or a step fails, the
# plain optimised build is made instead, with one warning line.
#
#   tools/release/pgo_build.sh BUILD JOBS [cmake arguments...]
set -uo pipefail
cd "$(dirname "$0")/../.."
build=$1 jobs=$2
shift 2
gen=$build-pgo
mkdir -p "$gen"
profile=$(cd "$gen" && pwd)/profile
log=$gen/pgo.log

plain() {
  echo "warning: profile-guided build not made ($1, see $log); building without it" >&2
  shift
  cmake -S . -B "$build" "$@" -DVELLORIC_PGO=OFF && cmake --build "$build" -j "$jobs"
  exit
}

echo "instrumented build in $gen (output in $log)"
: >"$log"
if ! cmake -S . -B "$gen" "$@" -DVELLORIC_PGO=GENERATE -DVELLORIC_PGO_DIR="$profile" -DVELLORIC_TESTS=OFF >>"$log" 2>&1; then
  plain "the compiler cannot build with a profile" "$@"
fi
cmake --build "$gen" -j "$jobs" --target programs >>"$log" 2>&1 || plain "the instrumented build failed" "$@"

programs=()
for p in velloric velloric-popcnt velloric-avx2 velloric-bmi2; do
  [ -x "$gen/$p" ] && programs+=("$p")
done

stamp=$profile/trained.stamp
fresh=1
for p in "${programs[@]}"; do
  # A changed training session (this script) trains again as well.
  [ -f "$stamp" ] && [ "$stamp" -nt "$gen/$p" ] && [ "$stamp" -nt "$0" ] || fresh=0
done

# Drives a program through UCI as a GUI does: a "wait" entry waits for the search's bestmove
# (a command sent during a search would end it). Output goes to $2; fails on a hang or a bad exit.
uci_session() {
  local prog=$1 out=$2 cmd line
  shift 2
  coproc ENGINE { "$prog" 2>&1; }
  local to=${ENGINE[1]} from=${ENGINE[0]} pid=$ENGINE_PID
  for cmd in "$@"; do
    if [ "$cmd" = wait ]; then
      while IFS= read -r -t 120 line <&"$from" && echo "$line" >>"$out"; do
        [[ $line == bestmove* ]] && break
      done
      [[ ${line:-} == bestmove* ]] || { kill "$pid"; return 1; }
    else
      printf '%s\n' "$cmd" >&"$to"
    fi
  done
  printf 'quit\n' >&"$to"
  cat <&"$from" >>"$out"
  wait "$pid"
}

# The bench with each evaluation, so that both get their share of the profile (the strength levels
# and "Use NNUE" false run the hand-made one), searches of a few kinds of position with each, and
# both perft trees; the tables only where they are.
train() {
  local prog=$1 out=$2
  local kiwipete="r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1"
  "$prog" bench 10 >"$out" 2>&1 && grep -q '^Nodes : [1-9]' "$out" || return 1
  local session=(uci isready "position startpos" "perft 5" "position fen $kiwipete" "perft 4"
                 "setoption name Use NNUE value false" "bench 10"
                 "position startpos moves e2e4 c7c5 g1f3" "go depth 12" wait
                 "setoption name Use NNUE value true" "position fen $kiwipete" "go depth 11" wait
                 "position startpos moves d2d4 g8f6 c2c4 e7e6" "go depth 12" wait
                 "setoption name Use NNUE value false")
  if [ -f ../shared/syzygy/KQvK.rtbw ]; then
    session+=("setoption name SyzygyPath value $(cd ../shared/syzygy && pwd)"
              "position fen 8/8/3k4/2r5/8/2RN4/4P3/4K3 w - - 0 1" "go depth 14" wait
              "position fen 4k3/8/8/3q4/8/2P5/1B1Q4/4K3 b - - 0 1" "go depth 12" wait)
  fi
  uci_session "$prog" "$out" "${session[@]}" && grep -q '^4085603$' "$out" && [ "$(grep -c '^Nodes : [1-9]' "$out")" = 2 ]
}

if [ "$fresh" = 0 ]; then
  echo "training the instrumented programs"
  mkdir -p "$profile"
  find "$profile" -name '*.gcda' -delete
  rm -f "$stamp"
  for p in "${programs[@]}"; do
    if ! echo quit | "$gen/$p" >/dev/null 2>&1; then
      # Built for an instruction this processor lacks: it keeps the plain optimisation.
      echo "  $p cannot run on this processor; it is built without a profile"
      continue
    fi
    train "$gen/$p" "$gen/training-$p.txt" || plain "training $p failed" "$@"
  done
  touch "$stamp"
fi

cmake -S . -B "$build" "$@" -DVELLORIC_PGO=USE -DVELLORIC_PGO_DIR="$profile" || plain "the final configure failed" "$@"
cmake --build "$build" -j "$jobs" || plain "the build from the profile failed" "$@"
