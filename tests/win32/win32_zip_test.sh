#!/usr/bin/env bash
# The Windows zip as a user receives it: made by cpack from the cross tree,
# unpacked, holding the tool, the DLL, its import library and export list,
# the header, README and LICENSE; the unpacked pic2cgm.exe converts a
# sample under Wine to the bytes the Linux tool writes, and a C host
# compiled against the zip's header and import library converts and
# imports through the zip's DLL.
#
#   win32_zip_test.sh WINE CROSS-TREE LINUX-TOOL SAMPLES-DIRECTORY WORK-DIRECTORY MINGW-CC HOST-SOURCE
set -u
wine="$1"
cross="$2"
linux="$3"
samples="$4"
work="$5"
mingw_cc="$6"
zip_host="$7"
failures=0
ok() { echo "ok   $1"; }
failed() { echo "FAIL $1: $2"; failures=$((failures + 1)); }

rm -rf "$work"
mkdir -p "$work/unpacked" "$work/run"
if ! cpack -G ZIP --config "$cross/CPackConfig.cmake" -B "$work/packages" > "$work/cpack.log" 2>&1; then
  cat "$work/cpack.log"
  echo "FAIL cpack"
  exit 1
fi
zip="$(ls "$work/packages"/pic2cgm-*-win32.zip 2> /dev/null | head -1)"
[ -n "$zip" ] || { ls "$work/packages"; echo "FAIL no pic2cgm-VERSION-win32.zip"; exit 1; }
(cd "$work/unpacked" && cmake -E tar xf "$zip") || { echo "FAIL unpacking $zip"; exit 1; }
top="$work/unpacked/$(basename "$zip" .zip)"

for file in bin/pic2cgm.exe bin/picfilter.dll lib/libpicfilter.dll.a lib/picfilter.def include/picfilter.h \
  README.md LICENSE; do
  [ -f "$top/$file" ] || failed "the zip holds $file" "not in: $(cd "$work/unpacked" && find . -type f | tr '\n' ' ')"
done
grep -q 'Copyright (c) 2026 the pic2cgm authors' "$top/LICENSE" 2> /dev/null && ok "the zip's LICENSE" ||
  failed "LICENSE" "no copyright line"
ok "the zip's files"

# The unpacked tool under Wine, from a directory of its own.
cp "$samples/chart.pic" "$work/run/"
version="$(basename "$zip" -win32.zip)"
got="$(cd "$work/run" && "$wine" "$top/bin/pic2cgm.exe" --version 2>&1 | tr -d '\r')"
[ "$got" = "pic2cgm ${version#pic2cgm-}" ] && ok "pic2cgm.exe --version: $got" || failed "pic2cgm.exe --version" "'$got'"
(cd "$work/run" && "$wine" "$top/bin/pic2cgm.exe" convert chart.pic -o windows.cgm > "$work/run/convert.log" 2>&1)
"$linux" convert "$samples/chart.pic" -o "$work/run/linux.cgm" 2> /dev/null
if [ -s "$work/run/windows.cgm" ] && cmp -s "$work/run/windows.cgm" "$work/run/linux.cgm"; then
  ok "the unpacked pic2cgm.exe converts chart.pic as the Linux tool does"
else
  failed "the unpacked pic2cgm.exe" "$(tr -d '\r' < "$work/run/convert.log")"
fi

# A host built against the zip alone, its header and import library, run
# with its DLL beside it: the metafile it converts from memory is the
# filter's exact one, as the Linux tool writes it, and its import makes a
# rich-text file.
mkdir -p "$work/host"
if "$mingw_cc" -std=c11 -Wall -Werror -I"$top/include" "$zip_host" -o "$work/host/zip_host.exe" -L"$top/lib" \
  -lpicfilter -static-libgcc > "$work/host/cc.log" 2>&1; then
  cp "$top/bin/picfilter.dll" "$samples/chart.pic" "$work/host/"
  "$linux" convert --exact "$samples/chart.pic" -o "$work/host/linux-exact.cgm" 2> /dev/null
  if (cd "$work/host" && "$wine" ./zip_host.exe chart.pic exact.cgm out.rt) > "$work/host/run.log" 2>&1 &&
    cmp -s "$work/host/exact.cgm" "$work/host/linux-exact.cgm" && [ -s "$work/host/out.rt" ]; then
    ok "a host linked with the zip's import library converts and imports through its DLL"
  else
    failed "the host of the zip's DLL" "$(tr -d '\r' < "$work/host/run.log")"
  fi
else
  failed "building a host against the zip" "$(cat "$work/host/cc.log")"
fi

echo "$failures failure(s)"
[ "$failures" = 0 ]
