#!/usr/bin/env bash
# The example runner on small pages of its own: pages whose examples hold
# pass; a command that fails unmarked, a marked failure that succeeds or
# ends with another status, output other than shown, a step that needs a
# file no earlier step made, and a page with nothing to run fail, each
# naming the page's line.
#
#   doc_examples_test.sh DOC-EXAMPLES-SCRIPT TOOL SAMPLES-DIRECTORY
set -u
runner="$1"
tool="$2"
samples="$3"
work="$(mktemp -d "${TMPDIR:-/tmp}/pic2cgm-examples-test-XXXXXX")"
trap 'rm -rf "$work"' EXIT
failures=0
fence='```'

# expect NAME STATUS PATTERN: runs the runner on page NAME (from standard
# input) and checks its status and that its output holds PATTERN.
expect() {
  local name="$1" want="$2" pattern="$3" out status
  cat > "$work/$name.md"
  out="$(bash "$runner" "$tool" "$samples" "$work/$name.md" 2>&1)"
  status=$?
  if [ "$status" != "$want" ] || ! printf '%s' "$out" | grep -q -- "$pattern"; then
    echo "FAILED $name: exit $status (wanted $want), output:"
    printf '%s\n' "$out" | sed 's/^/    | /'
    failures=$((failures + 1))
  else
    echo "ok     $name"
  fi
}

expect steps 0 "4 commands run, 0 failed" << EOF
${fence}sh
./build/pic2cgm convert samples/chart.pic -o chart.cgm   # a comment
./build/pic2cgm convert --exact \\
  samples/chart.pic -o exact.cgm
${fence}
${fence}text
./build/pic2cgm this block is only read
${fence}
- In a list:

  ${fence}console
  \$ printf 'notes' > notes.txt
  \$ ./build/pic2cgm identify chart.cgm notes.txt   # fails (status 1)
  chart.cgm: CGM metafile, ... bytes, binary, ...
  ...
  pic2cgm: 1 identified, 1 not recognised
  ${fence}
EOF

expect unmarked-failure 1 "unmarked-failure.md:2: pic2cgm import --append out.rt samples/chart.pic: exit status 1, expected 0" << EOF
${fence}sh
./build/pic2cgm import --append out.rt samples/chart.pic
${fence}
EOF

expect marked-failure-succeeds 1 "marked-failure-succeeds.md:2: .*exit status 0, expected 1" << EOF
${fence}sh
./build/pic2cgm convert samples/chart.pic -o x.cgm   # fails (status 1)
${fence}
EOF

expect other-status 1 "other-status.md:2: .*exit status 1, expected 2" << EOF
${fence}sh
./build/pic2cgm dump nothing.rt   # fails (status 2)
${fence}
EOF

expect other-output 1 "other-output.md:2: .*printed other than the page shows" << EOF
${fence}console
\$ ./build/pic2cgm text samples/chart.pic
Quarterly Sales 1990
...
${fence}
EOF

expect output-left-out 1 "output-left-out.md:2: .*printed other than the page shows" << EOF
${fence}console
\$ ./build/pic2cgm text samples/chart.pic
Quarterly Sales 1989
${fence}
EOF

expect missing-step 1 "missing-step.md:2: pic2cgm render doc.rt -d previews: exit status 1" << EOF
${fence}sh
./build/pic2cgm render doc.rt -d previews
${fence}
EOF

expect nothing-to-run 1 "no example to run" << EOF
Only prose, and ${fence}text blocks:
${fence}text
pic2cgm: x.rt: disk full (status 0x0104)
${fence}
EOF

exit $((failures > 0))
