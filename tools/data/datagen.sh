#!/usr/bin/env bash
# Runs the data generator on several cores: one process per core, each with its own file and seed,
# all in one folder outside the repository. Every file is resumable: `start` again continues them.
#
#   tools/data/datagen.sh start DIR PROCESSES SEED [datagen options...]
#       copies build/datagen (or $DATAGEN) to DIR/datagen and starts PROCESSES copies of it in
#       the background; process i writes DIR/data-i.bin (log DIR/data-i.log) with seed
#       SEED * 1000 + i. The options (--nodes, --syzygy, ...) go to every process.
#   tools/data/datagen.sh status DIR [TARGET]
#       positions so far, positions per second (from the processes' last progress lines) and,
#       with TARGET positions in all, the time left.
#   tools/data/datagen.sh stop DIR
#       asks every process to stop after its current game and waits for them.
set -euo pipefail

usage() {
  sed -n '2,14p' "$0" | sed 's/^# \{0,1\}//' >&2
  exit 2
}

alive() { [ -f "$1" ] && kill -0 "$(cat "$1")" 2>/dev/null; }

command=${1:-}
dir=${2:-}
[ -n "$command" ] && [ -n "$dir" ] || usage

case $command in
start)
  [ $# -ge 4 ] || usage
  processes=$3 seed=$4
  shift 4
  mkdir -p "$dir"
  for ((i = 0; i < processes; i++)); do
    if alive "$dir/data-$i.pid"; then
      echo "process $i still runs (pid $(cat "$dir/data-$i.pid")): stop it first" >&2
      exit 1
    fi
  done
  # The processes run a copy, which a rebuild of the repository leaves alone.
  source=${DATAGEN:-$(cd "$(dirname "$0")/../.." && pwd)/build/datagen}
  cp "$source" "$dir/datagen.new" && mv "$dir/datagen.new" "$dir/datagen"
  for ((i = 0; i < processes; i++)); do
    echo "$(date -u '+%F %T') start: seed $((seed * 1000 + i)) $*" >>"$dir/data-$i.log"
    # A session of its own: the processes outlive the shell that started them. Where the kernel
    # shares the CPU among sessions first (autogroup), a session's nice is its group's, not its
    # processes': each process gives its group the nice it was started with (nice -n 19 ...), so
    # that the generators yield to other work as asked rather than each taking a session's share.
    setsid nohup bash -c 'echo "$(nice)" >/proc/self/autogroup 2>/dev/null || true; exec "$@"' datagen \
      "$dir/datagen" --out "$dir/data-$i.bin" --seed $((seed * 1000 + i)) "$@" \
      >>"$dir/data-$i.log" 2>&1 </dev/null &
    echo $! >"$dir/data-$i.pid"
  done
  echo "started $processes processes writing $dir/data-*.bin"
  ;;
status)
  target=${3:-0}
  total=0 rate=0 running=0 files=0
  for bin in "$dir"/data-*.bin; do
    [ -f "$bin" ] || continue
    files=$((files + 1))
    total=$((total + $(stat -c %s "$bin") / 32))
    base=${bin%.bin}
    if alive "$base.pid"; then
      running=$((running + 1))
      # No progress line yet in the first minute: the rate is then not known.
      last=$({ grep 'positions/s' "$base.log" || true; } | tail -n 1 | sed -n 's/.*, \([0-9]*\) positions\/s.*/\1/p')
      rate=$((rate + ${last:-0}))
    fi
  done
  line="$total positions in $files files; $running processes running, $rate positions/s"
  if [ "$target" -gt 0 ] && [ "$rate" -gt 0 ] && [ "$total" -lt "$target" ]; then
    left=$(((target - total) / rate))
    line="$line; $(printf '%d:%02d:%02d' $((left / 3600)) $((left / 60 % 60)) $((left % 60))) left for $target"
  fi
  echo "$line"
  ;;
stop)
  pids=()
  for pidfile in "$dir"/data-*.pid; do
    [ -f "$pidfile" ] || continue
    if alive "$pidfile"; then
      kill -TERM "$(cat "$pidfile")"
      pids+=("$(cat "$pidfile")")
    fi
  done
  # Each finishes the game it is playing (a second or so) and writes it.
  for pid in "${pids[@]}"; do
    while kill -0 "$pid" 2>/dev/null; do sleep 0.2; done
  done
  rm -f "$dir"/data-*.pid
  echo "stopped ${#pids[@]} processes"
  ;;
*)
  usage
  ;;
esac
