#!/usr/bin/env bash
# The start-up check of each x86 program on processors that lack its instructions, as qemu-x86_64
# emulates them (this machine has them all, so the suite's own test sees only programs that run):
# a program that cannot run exits with status 1 before any output, with one line on standard error
# naming the program to use instead; one that can run answers as usual. Status 77 (skipped) without
# qemu-x86_64 (Debian package qemu-user).
#
#   tests/platform/processor_check.sh BUILD
set -uo pipefail
command -v qemu-x86_64 >/dev/null || { echo "qemu-x86_64 is not installed: skipped"; exit 77; }
build=$1
failures=0
out=$(mktemp)
trap 'rm -f "$out" "$out.err"' EXIT

# check CPU PROGRAM EXPECTED: EXPECTED is "runs" or the line the program must write to standard error.
check() {
  local cpu=$1 program=$2 expected=$3 err status
  [ -x "$build/$program" ] || return 0
  printf 'isready\nquit\n' | qemu-x86_64 -cpu "$cpu" "$build/$program" >"$out" 2>"$out.err"
  status=$?
  # qemu's own notes about features it does not emulate (lines of its own name) are left out.
  err=$(grep -v '^qemu-x86_64: ' "$out.err")
  if [ "$expected" = runs ]; then
    [ "$status" = 0 ] && [ "$(cat "$out")" = readyok ] && [ -z "$err" ] ||
      { echo "FAIL: $program on $cpu: status $status, output '$(cat "$out")', errors '$err'"; failures=$((failures + 1)); }
  else
    [ "$status" = 1 ] && [ ! -s "$out" ] && [ "$err" = "$expected" ] ||
      { echo "FAIL: $program on $cpu: status $status, output '$(cat "$out")', errors '$err'"; failures=$((failures + 1)); }
  fi
}

# core2duo: neither popcnt nor AVX2 nor bmi2; Nehalem: popcnt only; Haswell: all three.
check core2duo velloric runs
check core2duo velloric-popcnt "velloric-popcnt: this processor lacks the popcnt instruction; use velloric instead"
check core2duo velloric-avx2 "velloric-avx2: this processor lacks the popcnt instruction; use velloric instead"
check Nehalem velloric-popcnt runs
check Nehalem velloric-avx2 "velloric-avx2: this processor lacks the avx2 instruction; use velloric-popcnt instead"
check Nehalem velloric-bmi2 "velloric-bmi2: this processor lacks the bmi2 instruction; use velloric-popcnt instead"
check Haswell velloric-avx2 runs
check Haswell velloric-bmi2 runs
[ "$failures" = 0 ] || exit 1
echo "processor_check: every program refuses or runs as expected"
