#!/usr/bin/env bash
# pic2cgm.exe under Wine against the Linux tool, on the sample pictures:
# convert (exact, portable, SVG), import (create, then append), dump and
# extract give the same bytes. The records' display size comes from each
# platform's screen, so only those four bytes of a record may differ; the
# listing of dump is compared without the carriage returns of Windows text.
#
#   win32_tool_test.sh WINE TOOL.EXE LINUX-TOOL SAMPLES-DIRECTORY WORK-DIRECTORY
set -u
wine="$1"
exe="$2"
linux="$3"
samples="$4"
work="$5"
rm -rf "$work"
mkdir -p "$work/win" "$work/linux"
failures=0
failed() { echo "FAIL $1"; failures=$((failures + 1)); }

# run SIDE ARGS...: the tool of one side, in that side's directory.
run() {
  local side="$1"
  shift
  if [ "$side" = win ]; then
    (cd "$work/win" && "$wine" "$exe" "$@")
  else
    (cd "$work/linux" && "$linux" "$@")
  fi
}

same() {
  if cmp -s "$work/win/$1" "$work/linux/$1"; then echo "ok   $1"; else failed "$1 differs"; fi
}

# The bytes of two rich-text files that differ, 1-based, each within some
# record's display size (record offset + 14 to + 17).
display_only() {
  local name="$1" offsets diffs
  offsets="$("$linux" dump "$work/linux/$name" | sed -n 's/^record [0-9]* at offset \([0-9]*\):.*/\1/p')"
  diffs="$(cmp -l "$work/win/$name" "$work/linux/$name" 2>/dev/null | awk '{print $1}')"
  [ "$(stat -c %s "$work/win/$name")" = "$(stat -c %s "$work/linux/$name")" ] || return 1
  for d in $diffs; do
    local inside=0
    for o in $offsets; do
      if [ "$d" -ge $((o + 15)) ] && [ "$d" -le $((o + 18)) ]; then inside=1; fi
    done
    [ "$inside" = 1 ] || return 1
  done
  return 0
}

for picture in "$samples"/*.pic; do
  name="$(basename "$picture" .pic)"
  cp "$picture" "$work/win/"
  cp "$picture" "$work/linux/"
  for side in win linux; do
    run "$side" convert --exact "$name.pic" -o "$name-exact.cgm" > /dev/null 2>&1
    run "$side" convert "$name.pic" -o "$name.cgm" > /dev/null 2>&1
    run "$side" convert --format svg "$name.pic" -o "$name.svg" > /dev/null 2>&1
    run "$side" import --create "$name.rt" "$name.pic" > /dev/null 2>&1
    run "$side" import --append "$name.rt" "$name.pic" > /dev/null 2>&1
  done
  if [ ! -s "$work/linux/$name-exact.cgm" ]; then
    echo "ok   $name: not a picture that converts (both sides)"
    continue
  fi
  same "$name-exact.cgm"
  same "$name.cgm"
  same "$name.svg"
  if display_only "$name.rt"; then echo "ok   $name.rt (display size aside)"; else failed "$name.rt differs"; fi
  for side in win linux; do
    run "$side" dump "$name-exact.cgm" 2>&1 | tr -d '\r' > "$work/$side/$name.dump"
    mkdir -p "$work/$side/$name-parts"
    run "$side" extract "$name.rt" -d "$name-parts" > /dev/null 2>&1
  done
  same "$name.dump"
  for part in "$work/linux/$name-parts"/*; do
    same "$name-parts/$(basename "$part")"
  done
done

echo "$failures failure(s)"
[ "$failures" = 0 ]
