#!/usr/bin/env bash
# Builds the fuzz targets (preset fuzz) and fuzzes each for its share of a
# bounded time, about two minutes in all by default, on top of its seed
# corpus: the whole import (fuzz/corpus), the conversion from memory
# (fuzz/convert-corpus, and the import's seeds, whose layout it shares),
# then reading and drawing metafiles of either encoding
# (fuzz/metafile-corpus). A crash, a leak, a hang or a failed check fails
# the run; its input is kept under fuzz/regressions/,
# fuzz/convert-regressions/ or fuzz/metafile-regressions/, where the tests
# replay it, and printed in hex so that it survives a CI log.
#
#   fuzz/run-bounded.sh [SECONDS]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-${PIC2CGM_FUZZ_SECONDS:-120}}"
targets=3
each=$(( (seconds + targets - 1) / targets ))

cmake --workflow --preset fuzz

work="$(mktemp -d "${TMPDIR:-/tmp}/pic2cgm-fuzz-run-XXXXXX")"
trap 'rm -rf "$work"' EXIT

failed=0
# Fuzzes one target: its name, dictionary, the folder that keeps what it
# finds and its seed corpora.
fuzz_target() {
  local target=$1 dict=$2 kept_dir=$3
  shift 3
  local fuzzer="build-fuzz/fuzz/$target"
  mkdir -p "$work/$target/corpus" "$work/$target/artifacts"
  # An input slower than 60 s under the sanitizers counts as a hang: the
  # worst of the bounded pictures takes a few seconds.
  local status=0
  "$fuzzer" -max_total_time="$each" -max_len=4096 -timeout=60 -rss_limit_mb=2048 \
    -dict="$dict" -artifact_prefix="$work/$target/artifacts/" -print_final_stats=1 \
    "$work/$target/corpus" "$@" > "$work/$target/fuzz.log" 2>&1 || status=$?
  grep -v -E 'NEW_FUNC|^#[0-9]+[[:space:]]+(NEW|REDUCE)' "$work/$target/fuzz.log" || true
  local kept=0
  for f in "$work/$target"/artifacts/*; do
    [ -e "$f" ] || continue
    local name
    name="$(basename "$f")"
    mkdir -p "$kept_dir"
    cp "$f" "$kept_dir/$name"
    kept=$((kept + 1))
    echo "pic2cgm fuzz: kept $kept_dir/$name ($(stat -c %s "$f") bytes):"
    od -A d -t x1 "$f" | head -n 300
  done
  if [ "$status" -ne 0 ] || [ "$kept" -ne 0 ]; then
    echo "pic2cgm fuzz: $target failed (exit $status, $kept input(s) kept)" >&2
    failed=1
  fi
}

fuzz_target pic_import_fuzzer fuzz/pic.dict fuzz/regressions fuzz/corpus
fuzz_target pic_convert_fuzzer fuzz/pic.dict fuzz/convert-regressions fuzz/convert-corpus fuzz/corpus
fuzz_target metafile_fuzzer fuzz/cgm.dict fuzz/metafile-regressions fuzz/metafile-corpus

if [ "$failed" -ne 0 ]; then
  exit 1
fi
echo "pic2cgm fuzz: no failure in ${seconds} s"
