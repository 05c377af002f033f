#!/usr/bin/env bash
# pic2cgm.exe under Wine as a Windows user meets it: the wildcards that
# cmd leaves to the program (*.pic) are expanded by the tool, in any case
# of the name, and one that matches nothing is a missing file; what the
# Windows build does not draw (PDF, PNG) is said in Windows terms.
#
#   win32_tool_conventions_test.sh WINE TOOL.EXE LINUX-TOOL SAMPLES-DIRECTORY WORK-DIRECTORY
set -u
wine="$1"
exe="$2"
linux="$3"
samples="$4"
work="$5"
rm -rf "$work"
mkdir -p "$work/win" "$work/linux"
failures=0
ok() { echo "ok   $1"; }
failed() { echo "FAIL $1: $2"; failures=$((failures + 1)); }

# win ARGS...: the Windows tool in its directory; standard output in
# $work/out, standard error in $work/err, both without carriage returns;
# the exit status in $status.
win() {
  (cd "$work/win" && "$wine" "$exe" "$@") > "$work/out.raw" 2> "$work/err.raw"
  status=$?
  tr -d '\r' < "$work/out.raw" > "$work/out"
  tr -d '\r' < "$work/err.raw" > "$work/err"
}

# expect NAME WANTED-STATUS WANTED-STDERR: the last run's status and
# standard error.
expect() {
  local got
  got="$(cat "$work/err")"
  if [ "$status" = "$2" ] && [ "$got" = "$3" ]; then ok "$1"; else failed "$1" "status $status, stderr '$got'"; fi
}

cp "$samples/chart.pic" "$work/win/chart.pic"
cp "$samples/fan.pic" "$work/win/FAN.PIC"
printf 'not a picture\n' > "$work/win/notes.txt"
cp "$samples/chart.pic" "$samples/fan.pic" "$work/linux/"

# The pattern is given to the program as it stands, as cmd gives it.
win identify '*.pic'
expect "identify *.pic" 0 "pic2cgm: 2 identified, 0 not recognised"
if grep -q '^chart.pic: PIC picture' "$work/out" && grep -q '^FAN.PIC: PIC picture' "$work/out" &&
  ! grep -q notes.txt "$work/out"; then
  ok "*.pic names both pictures, whatever the case of their names, and nothing else"
else
  failed "*.pic" "listed: $(cat "$work/out")"
fi

win convert --exact '*.pic' -d out
expect "convert --exact *.pic -d out" 0 "pic2cgm: 2 converted, 0 failed"
(cd "$work/linux" && "$linux" convert --exact chart.pic fan.pic -d out > /dev/null 2>&1)
for pair in "chart.cgm chart.cgm" "FAN.cgm fan.cgm"; do
  set -- $pair
  if cmp -s "$work/win/out/$1" "$work/linux/out/$2"; then ok "out/$1 as the Linux tool writes it"; else
    failed "out/$1" "missing or differs from the Linux tool's"
  fi
done

win text 'ch?rt.pic'
expect "a ? matches one letter" 0 ""
[ -s "$work/out" ] && ok "text ch?rt.pic lists the chart's texts" || failed "text ch?rt.pic" "nothing listed"

win identify 'none*.pic'
expect "a pattern that matches nothing is a missing file" 1 "pic2cgm: none*.pic: no such file"
win convert 'none*.pic'
expect "convert of a pattern that matches nothing" 1 "pic2cgm: none*.pic: no such file (status 0x0101)"

# PDF and PNG: the Windows build has no drawing library; it says so in its
# own terms, before anything is converted or written.
for args in "convert --format png chart.pic" "convert chart.pic -o chart.pdf" "render out/chart.cgm -o r.png" \
  "thumbnail chart.pic t.png"; do
  # shellcheck disable=SC2086
  win $args
  expect "$args" 1 "pic2cgm: this Windows build of pic2cgm draws no PDF or PNG; use --format svg"
done
for name in chart.png chart.pdf r.png t.png; do
  [ -e "$work/win/$name" ] && failed "$name" "written although it cannot be drawn"
done

echo "$failures failure(s)"
[ "$failures" = 0 ]
