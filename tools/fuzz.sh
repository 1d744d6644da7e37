#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ in build-fuzz and runs each for a bounded time:
# first over its saved regression inputs, then from a copy of its seeds (the committed
# seeds never grow). Needs clang-14 and libclang-rt-14-dev, which tools/setup.sh installs.
#
#   tools/fuzz.sh                    every target, 20 seconds each
#   FUZZ_SECONDS=300 tools/fuzz.sh criterion profilo
#
# Exits non-zero when a target crashes or breaks one of its properties; the input that did
# it is kept under build-fuzz/run/<target>/artifacts/.
set -uo pipefail
cd "$(dirname "$0")/.."

SECONDS_EACH=${FUZZ_SECONDS:-20}
BUILD=build-fuzz
RUN=$BUILD/run

if ! command -v clang++-14 >/dev/null 2>&1; then
  echo "fuzz.sh: clang++-14 non trovato: installare clang-14 e libclang-rt-14-dev (tools/setup.sh)" >&2
  exit 2
fi
if ! CC=clang-14 CXX=clang++-14 cmake -S fuzz -B "$BUILD" -G Ninja >"$BUILD.configure.log" 2>&1; then
  cat "$BUILD.configure.log" >&2
  echo "fuzz.sh: configurazione di $BUILD non riuscita" >&2
  exit 2
fi
rm -f "$BUILD.configure.log"
if ! cmake --build "$BUILD" -j2; then
  echo "fuzz.sh: compilazione di $BUILD non riuscita" >&2
  exit 2
fi

if [ $# -gt 0 ]; then
  targets=("$@")
else
  targets=()
  for dir in fuzz/*/seeds; do
    targets+=("$(basename "$(dirname "$dir")")")
  done
fi

# The profile target writes a file for every input (and QSaveFile syncs it): in memory
# that costs nothing.
if [ -z "${TMPDIR:-}" ] && [ -d /dev/shm ] && [ -w /dev/shm ]; then
  export TMPDIR=/dev/shm
fi
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1}

passed=0
failed=0
for t in "${targets[@]}"; do
  exe=$BUILD/fuzz_$t
  work=$RUN/$t
  if [ ! -x "$exe" ] || [ ! -d "fuzz/$t/seeds" ]; then
    echo "FAIL $t: nessun eseguibile $exe o nessuna cartella fuzz/$t/seeds"
    failed=$((failed + 1))
    continue
  fi
  rm -rf "$work"
  mkdir -p "$work/corpus" "$work/artifacts"
  cp fuzz/"$t"/seeds/* "$work/corpus/"
  log=$work/fuzz.log
  options=(-timeout=10 -rss_limit_mb=2048 -artifact_prefix="$work/artifacts/")

  # Every input that once broke the target must pass before any new fuzzing.
  regressions=()
  if [ -d "fuzz/$t/regressions" ]; then
    for f in fuzz/"$t"/regressions/*; do
      [ -f "$f" ] && regressions+=("$f")
    done
  fi
  if [ ${#regressions[@]} -gt 0 ] && ! "$exe" "${options[@]}" "${regressions[@]}" >"$work/regressions.log" 2>&1; then
    input=$(sed -n 's/^Running: //p' "$work/regressions.log" | tail -n1)
    echo "FAIL $t: fallisce sull'input ${input:-di fuzz/$t/regressions} (vedi $work/regressions.log)"
    grep -m1 -E "property broken|ERROR: |runtime error" "$work/regressions.log" | sed 's/^/     /'
    failed=$((failed + 1))
    continue
  fi

  [ -f "fuzz/$t/dict" ] && options+=(-dict="fuzz/$t/dict")
  if "$exe" "${options[@]}" -max_total_time="$SECONDS_EACH" -print_final_stats=1 "$work/corpus" >"$log" 2>&1; then
    runs=$(sed -n 's/^Done \([0-9]*\) runs.*/\1/p' "$log" | tail -n1)
    echo "ok   $t: ${runs:-?} input in ${SECONDS_EACH} s, ${#regressions[@]} regressioni, corpus di $(ls "$work/corpus" | wc -l) file"
    passed=$((passed + 1))
  else
    echo "FAIL $t: vedi $log"
    grep -m1 -E "property broken|ERROR: |runtime error" "$log" | sed 's/^/     /'
    for a in "$work"/artifacts/*; do
      [ -f "$a" ] && echo "     input salvato in $a"
    done
    failed=$((failed + 1))
  fi
done

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
