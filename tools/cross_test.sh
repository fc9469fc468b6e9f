#!/usr/bin/env bash
# Runs a cross-built test program under its emulator (wine, qemu-aarch64), split into JOBS shards
# that run side by side (GoogleTest's own sharding), and fails if any shard fails. Each shard's
# output is kept beside the program (NAME.shard-N.log); a failing shard's is printed.
#
#   tools/cross_test.sh "EMULATOR..." PROGRAM JOBS [gtest arguments...]
set -uo pipefail
cd "$(dirname "$0")/.."
emulator=$1 program=$2 jobs=$3
shift 3
[ "$jobs" -ge 1 ] 2>/dev/null || jobs=1

pids=()
for ((i = 0; i < jobs; i++)); do
  GTEST_TOTAL_SHARDS=$jobs GTEST_SHARD_INDEX=$i $emulator "$program" "$@" >"$program.shard-$i.log" 2>&1 &
  pids+=($!)
done
failed=0
for ((i = 0; i < jobs; i++)); do
  if wait "${pids[$i]}"; then
    grep -h '^\[  PASSED  \]\|^\[  SKIPPED \] [0-9]' "$program.shard-$i.log" | sed "s/^/shard $i: /"
  else
    echo "shard $i of $program failed:"
    cat "$program.shard-$i.log"
    failed=1
  fi
done
exit $failed
