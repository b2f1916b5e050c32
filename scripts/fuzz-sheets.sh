#!/usr/bin/env bash
# Fuzzes the song-sheet loader for SECONDS (default 60) in a clang build of
# its own (build/fuzz), starting from tests/fuzz/corpus. Inputs that reach
# new code are merged back into the corpus (minimised); a crash stops the
# run and leaves its input in build/fuzz/findings/.
#   scripts/fuzz-sheets.sh [SECONDS]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
build=build/fuzz
corpus=tests/fuzz/corpus

CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DKF_SANITIZE=ON -DKF_FUZZ=ON -DKF_BUILD_TESTS=OFF -DKF_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" --target kf_fuzz_sheets

scratch="$build/scratch"
mkdir -p "$scratch" "$build/findings"
"$build/kf_fuzz_sheets" -max_total_time="$seconds" -max_len=4096 -timeout=10 -rss_limit_mb=2048 \
  -dict=tests/fuzz/sheet.dict -print_final_stats=1 -artifact_prefix="$build/findings/" \
  "$scratch" "$corpus"

# Keep a small set of inputs that reaches every edge the run reached (edges
# only: with hit counters the set is several times larger).
merged=$(mktemp -d)
trap 'rm -rf "$merged"' EXIT
"$build/kf_fuzz_sheets" -merge=1 -use_counters=0 -max_len=4096 "$merged" "$corpus" "$scratch"
rm -f "$corpus"/*
cp "$merged"/* "$corpus"/
echo "fuzz-sheets: ran ${seconds}s, corpus now $(ls "$corpus" | wc -l) inputs"
