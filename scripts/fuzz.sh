#!/usr/bin/env bash
# The libFuzzer targets (tests/fuzz/, cmake/fuzz.cmake), built by clang with
# the sanitizers in a build of their own (build/fuzz).
#
#   scripts/fuzz.sh TARGET [SECONDS]  fuzzes TARGET for SECONDS (default 60),
#       starting from tests/fuzz/corpus/TARGET/. Inputs that reach new code
#       are merged back into that corpus (minimised); a failure stops the run
#       and leaves its input in build/fuzz/findings/TARGET/. Keep a fixed
#       failure's input in the corpus as regression-<what>: merges keep it.
#   scripts/fuzz.sh --replay  builds every target and runs each corpus
#       through its target once (./test does this).
#   scripts/fuzz.sh --list    the targets this build makes.
#
# Several runs may go at once (one per target): they take turns to build.
set -euo pipefail
cd "$(dirname "$0")/.."
build=build/fuzz

build_targets() {
  mkdir -p "$build"
  (
    flock 9
    CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DKF_SANITIZE=ON -DKF_FUZZ=ON -DKF_BUILD_TESTS=OFF -DKF_BUILD_BENCH=OFF >/dev/null
    cmake --build "$build" --target "$@"
  ) 9>"$build/.build-lock"
}

built() { grep -qx "$1" "$build/fuzz_targets.txt"; }

case "${1:-}" in
  ""|-h|--help)
    sed -n '2,14p' "$0" | sed 's/^# \{0,1\}//'
    exit 2 ;;
  --list)
    build_targets kf_fuzz >/dev/null
    cat "$build/fuzz_targets.txt"
    exit 0 ;;
  --replay)
    build_targets kf_fuzz
    status=0
    for dir in tests/fuzz/corpus/*/; do
      target=$(basename "$dir")
      if ! built "$target"; then
        echo "fuzz replay: $target: not in this build (see cmake/fuzz.cmake)"
        continue
      fi
      log="$build/replay-$target.log"
      if "$build/kf_fuzz_$target" -runs=0 -timeout=30 -rss_limit_mb=2048 "$dir" >"$log" 2>&1; then
        echo "fuzz replay: $target: $(find "$dir" -type f | wc -l) inputs pass"
      else
        echo "fuzz replay: $target FAILED ($log):"
        grep -E "fuzz: |ERROR|SUMMARY|==[0-9]+==|^#0 |^    #[0-9] " "$log" | head -20
        status=1
      fi
    done
    exit $status ;;
esac

target=$1
seconds=${2:-60}
build_targets kf_fuzz
if ! built "$target"; then
  echo "fuzz: no target \"$target\" in this build; it has: $(tr '\n' ' ' <"$build/fuzz_targets.txt")" >&2
  echo "fuzz: (sheet and midi need KF_FUZZ_AUTHORING in cmake/fuzz.cmake)" >&2
  exit 2
fi

# The longest input worth trying: room for a real file of each kind.
case "$target" in
  language) max_len=16384 ;;
  catalogue|midi) max_len=8192 ;;
  format) max_len=1024 ;;
  *) max_len=4096 ;;
esac
corpus=tests/fuzz/corpus/$target
scratch=$build/scratch/$target
findings=$build/findings/$target
mkdir -p "$corpus" "$scratch" "$findings"
dict=()
[[ -f tests/fuzz/$target.dict ]] && dict=(-dict="tests/fuzz/$target.dict")

status=0
"$build/kf_fuzz_$target" -max_total_time="$seconds" -max_len="$max_len" -timeout=10 -rss_limit_mb=2048 \
  "${dict[@]}" -print_final_stats=1 -artifact_prefix="$findings/" "$scratch" "$corpus" || status=$?

# Keep a small set of inputs that reaches every edge the run reached (edges
# only: with hit counters the set is several times larger), also after a
# failure, so the run's progress is not lost.
merged=$(mktemp -d)
trap 'rm -rf "$merged"' EXIT
"$build/kf_fuzz_$target" -merge=1 -use_counters=0 -max_len="$max_len" -timeout=10 -rss_limit_mb=2048 \
  "$merged" "$corpus" "$scratch" >"$build/merge-$target.log" 2>&1
# Inputs named regression-* once made a target fail: they stay whatever the
# merge keeps, so the fault they showed is replayed for good.
if compgen -G "$merged/*" >/dev/null; then
  find "$corpus" -type f ! -name 'regression-*' -delete
  cp "$merged"/* "$corpus"/
fi
rm -rf "$scratch"
echo "fuzz: $target ran ${seconds}s, corpus now $(find "$corpus" -type f | wc -l) inputs"
if [[ $status -ne 0 ]]; then
  echo "fuzz: $target FAILED; the input is in $findings/" >&2
fi
exit $status
