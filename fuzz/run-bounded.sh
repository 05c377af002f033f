#!/usr/bin/env bash
# Builds the fuzz target (preset fuzz) and fuzzes the whole import for a
# bounded time, about two minutes by default, on top of the seed corpus.
# A crash, a leak, a hang or a failed check fails the run; its input is
# kept under fuzz/regressions/, where the reliability tests replay it, and
# printed in hex so that it survives a CI log.
#
#   fuzz/run-bounded.sh [SECONDS]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-${PIC2CGM_FUZZ_SECONDS:-120}}"

cmake --workflow --preset fuzz
fuzzer=build-fuzz/fuzz/pic_import_fuzzer

work="$(mktemp -d "${TMPDIR:-/tmp}/pic2cgm-fuzz-run-XXXXXX")"
trap 'rm -rf "$work"' EXIT
mkdir "$work/corpus" "$work/artifacts"

# A picture slower than 60 s under the sanitizers counts as a hang: the
# worst of the bounded pictures takes a few seconds.
status=0
"$fuzzer" -max_total_time="$seconds" -max_len=4096 -timeout=60 -rss_limit_mb=2048 \
  -dict=fuzz/pic.dict -artifact_prefix="$work/artifacts/" -print_final_stats=1 \
  "$work/corpus" fuzz/corpus > "$work/fuzz.log" 2>&1 || status=$?
grep -v -E 'NEW_FUNC|^#[0-9]+[[:space:]]+(NEW|REDUCE)' "$work/fuzz.log" || true

kept=0
for f in "$work"/artifacts/*; do
  [ -e "$f" ] || continue
  name="$(basename "$f")"
  mkdir -p fuzz/regressions
  cp "$f" "fuzz/regressions/$name"
  kept=$((kept + 1))
  echo "pic2cgm fuzz: kept fuzz/regressions/$name ($(stat -c %s "$f") bytes):"
  od -A d -t x1 "$f" | head -n 300
done

if [ "$status" -ne 0 ] || [ "$kept" -ne 0 ]; then
  echo "pic2cgm fuzz: the fuzz run failed (exit $status, $kept input(s) kept)" >&2
  exit 1
fi
echo "pic2cgm fuzz: no failure in ${seconds} s"
