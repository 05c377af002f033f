#!/usr/bin/env bash
# The data-safety attacks against the built library and tool, as a table.
#
# Usage: attacks.sh TOOL ATTACK_HOST SAMPLES_DIR [RELIABILITY_TESTS]
#
# Each case runs in a fresh directory under one scratch directory (removed
# at the end) and prints one line: "ok      NAME", "FAILED  NAME: WHY" or
# "skipped NAME: WHY", then a summary. Exit status 1 when a case failed,
# 0 otherwise; skipped cases do not fail the run.
#
# Cases that write to device nodes or need a small disk run in a private
# mount namespace, on a tmpfs /dev holding nodes made for the case and on a
# tmpfs of 96 KiB, so that a fault cannot reach the machine's own /dev.
# Where the machine refuses the namespace or the mount, the device cases
# are skipped and the full disk is a file-size limit (ulimit -f) instead.
# ATTACKS_NO_NAMESPACE=1 acts as if the machine refused them.
set -u

if [ $# -lt 3 ] || [ $# -gt 4 ]; then
    echo "usage: attacks.sh TOOL ATTACK_HOST SAMPLES_DIR [RELIABILITY_TESTS]" >&2
    exit 2
fi
absolute() { case $1 in /*) printf '%s\n' "$1" ;; *) printf '%s/%s\n' "$PWD" "$1" ;; esac; }
TOOL=$(absolute "$1")
HOST=$(absolute "$2")
SAMPLES=$(absolute "$3")
RELIABILITY_TESTS=${4:+$(absolute "$4")}
for f in "$TOOL" "$HOST"; do
    [ -x "$f" ] || { echo "attacks.sh: $f is not an executable" >&2; exit 2; }
done
[ -f "$SAMPLES/chart.pic" ] || { echo "attacks.sh: no chart.pic in $SAMPLES" >&2; exit 2; }

SCRATCH=$(mktemp -d "${TMPDIR:-/tmp}/pic2cgm-attacks.XXXXXX") || exit 2
cleanup() {
    chmod -R u+rwx "$SCRATCH" 2>/dev/null
    rm -rf "$SCRATCH"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP
RESULTS=$SCRATCH/results
REF=$SCRATCH/ref
mkdir "$REF"
: >"$RESULTS"
OUTER_MOUNT_NS=$(readlink /proc/self/ns/mnt 2>/dev/null || echo unknown)
export TOOL HOST SAMPLES SCRATCH RESULTS REF OUTER_MOUNT_NS

# ---------------------------------------------------------------------------
# The table

record() {  # ok|FAILED|skipped NAME [WHY]
    local line
    case $1 in
        ok) line=$(printf 'ok      %s' "$2") ;;
        FAILED) line=$(printf 'FAILED  %s: %s' "$2" "$3") ;;
        skipped) line=$(printf 'skipped %s: %s' "$2" "$3") ;;
    esac
    printf '%s\n' "$line"
    printf '%s\n' "$line" >>"$RESULTS"
}

# Inside a case: the reason it failed, or was skipped, ends the case.
die() { printf '%s\n' "$*"; exit 1; }
skip() { printf '%s\n' "$*"; exit 77; }

# run_case NAME COMMAND...: runs COMMAND in a subshell in a fresh directory;
# its standard output is the reason for a failure (status 1) or a skip
# (status 77). Standard error goes to the case's log.
CASES=0
SANITIZER_REPORT='ERROR: (Address|Leak|Thread)Sanitizer|runtime error:'
run_case() {
    local name=$1
    shift
    CASES=$((CASES + 1))
    local dir="$SCRATCH/case-$CASES"
    mkdir "$dir"
    local why rc
    why=$(cd "$dir" && "$@" 2>"$SCRATCH/case-$CASES.log")
    rc=$?
    why=$(printf '%s' "$why" | tr '\n' ' ' | sed 's/ *$//')
    # In a sanitizer build a report fails the case even where the program
    # was expected to fail anyway.
    local report
    report=$(grep -rhIE -D skip -m 1 "$SANITIZER_REPORT" "$dir" "$SCRATCH/case-$CASES.log" 2>/dev/null | head -n 1)
    if [ -n "$report" ]; then
        rc=1
        why="sanitizer: $report"
    fi
    case $rc in
        0) record ok "$name" ;;
        77) record skipped "$name" "$why" ;;
        *)
            [ -n "$why" ] || why="exit status $rc; $(tail -n 3 "$SCRATCH/case-$CASES.log" | tr '\n' ' ')"
            record FAILED "$name" "$why"
            ;;
    esac
    chmod -R u+rwx "$dir" 2>/dev/null
    rm -rf "$dir"
}

# ---------------------------------------------------------------------------
# Helpers used inside cases

# lib [attack_host options] create|append OUTPUT PICTURE: prints the status
# word the import returned ("0x0000"), or "exit N" when the host did not
# report one (a crash, a hang cut by the timeout).
lib() {
    local out rc
    out=$(timeout 20 "$HOST" "$@" 2>>host.log)
    rc=$?
    case $rc:$out in
        [01]:"status 0x"*) printf '%s\n' "${out#status }" | head -n 1 ;;
        *) printf 'exit %s %s\n' "$rc" "$out" ;;
    esac
}

# tool ARGS...: runs the tool (cut after 20 s), its standard error in
# tool.err; the exit status is the tool's.
tool() { timeout 20 "$TOOL" "$@" 2>tool.err; }

# What a file is, for a before-and-after comparison: type, permissions,
# size, inode and links, and its contents (a link's target, a directory's
# names, a regular file's checksum).
state() {
    stat -c '%F %a %s %i %h %t:%T' "$1" 2>&1
    if [ -L "$1" ]; then
        readlink "$1"
    elif [ -d "$1" ]; then
        ls -A "$1"
    elif [ -f "$1" ]; then
        cksum <"$1"
    fi
}

# The names in a directory, sorted, on one line.
names() { ls -A "$1" | LC_ALL=C sort | tr '\n' ' ' | sed 's/ $//'; }

expect_names() {  # DIR NAMES...
    local want got
    want=$(printf '%s\n' "${@:2}" | LC_ALL=C sort | tr '\n' ' ' | sed 's/ $//')
    got=$(names "$1")
    [ "$got" = "$want" ] || die "$1 holds [$got], expected [$want]"
}

well_formed() {  # FILE
    timeout 20 "$TOOL" dump "$1" >dump.out 2>dump.err ||
        die "pic2cgm dump $1 failed: $(head -n 2 dump.err | tr '\n' ' ')"
}

same_bytes() {  # FILE EXPECTED WHAT
    cmp -s "$1" "$2" || die "$3: $1 is not byte for byte $2 ($(wc -c <"$1" 2>&1) bytes, expected $(wc -c <"$2"))"
}

# A picture of N lines: the signature, then N line instructions (digit 2,
# four hex digits each of x and y) and the end instruction (6). Ten bytes
# of metafile a line.
lines_picture() {  # N FILE
    perl -e 'my $n = shift; my $d = "";
             for my $i (1 .. $n) { $d .= sprintf("2%04X%04X", ($i * 37) % 3200, ($i * 91) % 2311); }
             $d .= "6"; $d .= "0" if length($d) % 2;
             print pack("H*", "010000000100080044000000000C7F0906" . $d);' "$1" >"$2"
}

# In a private mount namespace: true only where this process's mount
# namespace is not the one the run started in.
in_private_namespace() {
    local here
    here=$(readlink /proc/self/ns/mnt 2>/dev/null) || return 1
    [ "$here" != "$OUTER_MOUNT_NS" ] && [ "$OUTER_MOUNT_NS" != unknown ]
}

# A tmpfs /dev of this namespace with full and null made for the case.
private_dev() {
    in_private_namespace || skip "not in a private mount namespace; the machine's /dev is not attacked"
    mount -t tmpfs -o size=64k,mode=755 tmpfs /dev || skip "mounting a tmpfs on /dev was refused"
    [ "$(stat -f -c %T /dev)" = tmpfs ] || skip "/dev is not the case's tmpfs"
    { mknod -m 666 /dev/full c 1 7 && mknod -m 666 /dev/null c 1 3; } || skip "mknod was refused"
    ln -s /proc/self/fd /dev/fd
}

# A tmpfs of SIZE on DIR in this namespace.
private_disk() {  # DIR SIZE
    in_private_namespace || skip "not in a private mount namespace"
    mount -t tmpfs -o "size=$2,mode=755" tmpfs "$1" || skip "mounting a tmpfs was refused"
}

# Runs COMMAND in a private mount namespace (mounts made there stay there).
in_namespace() {
    [ -z "$NAMESPACE_REFUSED" ] || skip "$NAMESPACE_REFUSED"
    unshare --mount --propagation private bash -c 'set -u; "$@"' attacks "$@"
}

# ---------------------------------------------------------------------------
# 1. The library with "PIC2CGM.TMP" already taken in its working directory

plant() {  # KIND: makes wd/PIC2CGM.TMP (and the victim of a link)
    mkdir -p victims
    case $1 in
        link)
            printf 'a user file that a link points to\n' >victims/victim
            cp victims/victim victims/victim.orig
            ln -s "$PWD/victims/victim" wd/PIC2CGM.TMP
            ;;
        dangling) ln -s "$PWD/victims/absent" wd/PIC2CGM.TMP ;;
        file) printf 'a user file named like the temporary metafile\n' >wd/PIC2CGM.TMP ;;
        fifo) mkfifo wd/PIC2CGM.TMP ;;
        directory)
            mkdir wd/PIC2CGM.TMP
            printf 'inside\n' >wd/PIC2CGM.TMP/kept
            ;;
        readonly)
            printf 'a file without write permission\n' >wd/PIC2CGM.TMP
            chmod 0444 wd/PIC2CGM.TMP
            ;;
    esac
}

case_planted_temporary() {  # KIND create|append
    mkdir wd
    cp "$SAMPLES/chart.pic" wd/
    local expected="$REF/chart.rt" left=(chart.pic PIC2CGM.TMP)
    if [ "$2" = append ]; then
        cp "$REF/chart.rt" wd/out.rt
        expected="$REF/chart-chart.rt"
        left+=(out.rt)
    fi
    plant "$1"
    local before victim=""
    before=$(state wd/PIC2CGM.TMP)
    [ ! -e victims/victim ] || victim=$(state victims/victim)
    local status
    status=$(lib --workdir "$PWD/wd" "$2" out.rt chart.pic)
    [ "$(state wd/PIC2CGM.TMP)" = "$before" ] || die "PIC2CGM.TMP changed: was [$before], is [$(state wd/PIC2CGM.TMP)]"
    case $1 in
        link)
            [ "$(state victims/victim)" = "$victim" ] || die "the link's victim changed"
            same_bytes victims/victim victims/victim.orig "the link's victim"
            ;;
        dangling)
            if [ -e victims/absent ] || [ -L victims/absent ]; then die "the dangling link's target was created"; fi
            ;;
    esac
    case $1 in
        directory | readonly)
            [ "$status" = 0x0102 ] || die "status $status, expected 0x0102 (access denied)"
            [ "$2" = create ] || same_bytes wd/out.rt "$REF/chart.rt" "the output of the refused append"
            expect_names wd "${left[@]}"
            ;;
        *)
            [ "$status" = 0x0000 ] || die "status $status, expected 0x0000"
            well_formed wd/out.rt
            same_bytes wd/out.rt "$expected" "the output"
            expect_names wd chart.pic PIC2CGM.TMP out.rt
            ;;
    esac
}

# ---------------------------------------------------------------------------
# 2. Devices and FIFOs as outputs

is_node() {  # PATH "character special file" MAJOR:MINOR (hex)
    local got
    got=$(stat -c '%F %t:%T' "$1" 2>&1)
    [ "$got" = "$2 $3" ] || die "$1 is now [$got], expected [$2 $3]"
}

case_library_device_output() {  # create|append DEVICE
    private_dev
    local major_minor=1:7
    [ "$2" = /dev/null ] && major_minor=1:3
    local status
    status=$(lib "$1" "$2" "$SAMPLES/chart.pic")
    is_node "$2" "character special file" "$major_minor"
    [ "$status" = 0x010D ] || die "status $status, expected 0x010D (not a regular file)"
    expect_names /dev fd full null
}

case_library_fifo_output() {  # create|append
    mkfifo out.fifo
    local status
    status=$(lib "$1" "$PWD/out.fifo" "$SAMPLES/chart.pic")
    [ -p out.fifo ] || die "the FIFO is gone or replaced: $(state out.fifo)"
    [ "$status" = 0x010D ] || die "status $status, expected 0x010D (not a regular file)"
    expect_names . host.log out.fifo
}

case_tool_device_output() {  # OUTPUT EXPECTED-EXIT ARGS... (OUT in ARGS)
    private_dev
    local output=$1 want=$2 major_minor=1:7
    shift 2
    [ "$output" = /dev/null ] && major_minor=1:3
    cp "$SAMPLES/chart.pic" chart.pic
    cp "$REF/chart.cgm" in.cgm
    local rc=0
    tool "$@" || rc=$?
    is_node "$output" "character special file" "$major_minor"
    [ "$rc" = "$want" ] || die "exit $rc, expected $want: $(head -n 2 tool.err | tr '\n' ' ')"
    [ "$want" = 0 ] || [ -s tool.err ] || die "exit $rc without a message"
    expect_names /dev fd full null
}

# ---------------------------------------------------------------------------
# 3. A disk that fills during the write

# The disk is a 96 KiB tmpfs in a private namespace ("tmpfs"), or a file
# size limit of 50 KiB ("ulimit": bash counts ulimit -f in KiB; SIGXFSZ
# ignored, so that a write past it fails with EFBIG instead).
case_full_disk() {  # tmpfs|ulimit OLD-FILE ARGS... (disk/NAME-OF-OLD-FILE in ARGS)
    local mode=$1 old=$2
    shift 2
    mkdir disk tmp
    [ "$mode" = ulimit ] || private_disk disk 96k
    local name=${old##*/}
    cp "$old" "disk/$name"
    local before
    before=$(state "disk/$name")
    local rc=0
    if [ "$mode" = ulimit ]; then
        (
            trap '' XFSZ
            ulimit -f 50
            TMPDIR=$PWD/tmp exec timeout 20 "$TOOL" "$@" 2>tool.err
        ) || rc=$?
    else
        TMPDIR=$PWD/tmp tool "$@" || rc=$?
    fi
    [ "$rc" = 1 ] || die "exit $rc, expected 1: $(head -n 2 tool.err | tr '\n' ' ')"
    [ -s tool.err ] || die "exit 1 without a message"
    same_bytes "disk/$name" "$old" "the old output"
    [ "$(state "disk/$name")" = "$before" ] || die "the old output was replaced or changed: $(state "disk/$name")"
    expect_names disk "$name"
    expect_names tmp
}

# ---------------------------------------------------------------------------
# 4. and 5. Imports at the same time

case_threads() {
    mkdir wd
    cp "$SAMPLES/chart.pic" "$SAMPLES/fan.pic" "$SAMPLES/sales.pic" "$REF/lines2000.pic" wd/
    local out
    out=$(timeout 60 "$HOST" --threads 4 --rounds 40 --workdir "$PWD/wd" \
        "$PWD/wd/chart.pic" "$PWD/wd/fan.pic" "$PWD/wd/sales.pic" "$PWD/wd/lines2000.pic" 2>host.log) ||
        die "attack_host --threads: exit $?: $(printf '%s' "$out" | tr '\n' ' ') $(head -n 2 host.log | tr '\n' ' ')"
    # "Alone" is also what another process gets: the tool's import.
    local t pics=(chart fan sales lines2000)
    for t in 0 1 2 3; do
        TMPDIR=$PWD tool import --create "expected-$t.rt" "wd/${pics[$t]}.pic" || die "pic2cgm import ${pics[$t]}.pic failed"
        same_bytes "wd/alone-$t.rt" "expected-$t.rt" "picture ${pics[$t]} imported alone"
        same_bytes "wd/thread-$t.rt" "expected-$t.rt" "picture ${pics[$t]} imported from thread $t"
        well_formed "wd/thread-$t.rt"
    done
    expect_names wd chart.pic fan.pic sales.pic lines2000.pic \
        alone-0.rt alone-1.rt alone-2.rt alone-3.rt thread-0.rt thread-1.rt thread-2.rt thread-3.rt
}

case_processes() {
    mkdir wd
    cp "$SAMPLES/chart.pic" "$REF/lines2000.pic" wd/
    timeout 60 "$HOST" --workdir "$PWD/wd" --rounds 300 --expect "$REF/chart.rt" create a.rt chart.pic \
        >a.out 2>a.log &
    local a=$!
    timeout 60 "$HOST" --workdir "$PWD/wd" --rounds 300 --expect "$REF/lines2000.rt" create b.rt lines2000.pic \
        >b.out 2>b.log &
    local b=$! failed=""
    wait "$a" || failed="$failed [chart.pic: $(tr '\n' ' ' <a.out)]"
    wait "$b" || failed="$failed [lines2000.pic: $(tr '\n' ' ' <b.out)]"
    [ -z "$failed" ] || die "imports failed or held another's metafile:$failed"
    same_bytes wd/a.rt "$REF/chart.rt" "the first process's output"
    same_bytes wd/b.rt "$REF/lines2000.rt" "the second process's output"
    well_formed wd/a.rt
    well_formed wd/b.rt
    expect_names wd chart.pic lines2000.pic a.rt b.rt
}

# ---------------------------------------------------------------------------
# 6. The byte count past 4 GiB (a generated stream, in the gtest binary)

case_gtest_wrap() {
    [ -n "$RELIABILITY_TESTS" ] || skip "no reliability_tests binary given"
    [ -x "$RELIABILITY_TESTS" ] || die "$RELIABILITY_TESTS is not an executable"
    local filter=Bounds.AMetafilePastFourGibibytesIsStillTooLarge rc=0
    timeout 120 "$RELIABILITY_TESTS" --gtest_filter="$filter" >gtest.out 2>&1 || rc=$?
    [ "$rc" = 0 ] || die "exit $rc: $(grep -E 'Failure|FAILED|error' gtest.out | head -n 3 | tr '\n' ' ')"
    if grep -q '^\[  SKIPPED \] 1 test' gtest.out; then
        skip "the test skips itself: $(grep -A1 'Skipped' gtest.out | tail -n 1 | sed 's/^ *//')"
    fi
    grep -q '^\[  PASSED  \] 1 test' gtest.out || die "$filter did not run: $(tail -n 2 gtest.out | tr '\n' ' ')"
}
export RELIABILITY_TESTS

# ---------------------------------------------------------------------------
# 7. FIFOs as inputs: a writer holds each FIFO open and never writes, so a
# reader that waits for data would wait for ever (cut by timeout 10).

with_fifo_writer() {  # COMMAND...: runs COMMAND while in.fifo has a writer
    mkfifo in.fifo
    local fd rc=0
    exec {fd}<>in.fifo
    "$@" || rc=$?
    exec {fd}>&-
    return "$rc"
}

fifo_tool() {  # ARGS... (in.fifo among them): the tool must fail at once
    cp "$SAMPLES/chart.pic" chart.pic
    local rc=0
    timeout 10 "$TOOL" "$@" >tool.out 2>tool.err || rc=$?
    [ "$rc" != 124 ] || die "still waiting on the FIFO after 10 s"
    [ "$rc" = 1 ] || die "exit $rc, expected 1: $(head -n 2 tool.err | tr '\n' ' ')"
    [ -s tool.err ] || die "exit 1 without a message"
    [ -p in.fifo ] || die "the FIFO was replaced"
    expect_names . chart.pic in.fifo tool.err tool.out
}

fifo_library() {  # attack_host ARGS... (in.fifo among them)
    cp "$SAMPLES/chart.pic" chart.pic
    local out rc=0
    out=$(timeout 10 "$HOST" "$@" 2>host.log) || rc=$?
    [ "$rc" != 124 ] || die "still waiting on the FIFO after 10 s"
    [ "$rc" = 1 ] || die "exit $rc, expected a refused import: $out"
    case $out in
        "status 0x0000"*) die "the import succeeded" ;;
        "status 0x"* | "font preferences refused"*) ;;
        *) die "no status: $out" ;;
    esac
    [ -p in.fifo ] || die "the FIFO was replaced"
    expect_names . chart.pic in.fifo host.log
}

# ---------------------------------------------------------------------------
# 8. Signals while the tool reads a slow standard input; damaged outputs

case_signal() {  # TERM|INT|HUP NUMBER
    # Job control gives the tool default dispositions for SIGINT (a
    # background job of a plain script starts with it ignored, and the
    # tool rightly keeps a signal ignored on entry ignored).
    set -m
    mkdir tmp
    cp "$REF/chart.rt" out.rt
    mkfifo feed
    TMPDIR=$PWD/tmp "$TOOL" import --append out.rt - <feed >tool.out 2>tool.err &
    local pid=$! fd
    exec {fd}>feed
    head -c 300 "$SAMPLES/chart.pic" >&"$fd"
    # The tool is running once its private directory is there.
    local _
    for _ in $(seq 50); do
        compgen -G "tmp/pic2cgm-*" >/dev/null && break
        sleep 0.1
    done
    compgen -G "tmp/pic2cgm-*" >/dev/null || {
        kill -KILL "$pid"
        exec {fd}>&-
        die "no private directory under TMPDIR after 5 s"
    }
    sleep 0.2
    kill -s "$1" "$pid"
    for _ in $(seq 100); do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    if kill -0 "$pid" 2>/dev/null; then
        kill -KILL "$pid"
        exec {fd}>&-
        wait "$pid"
        die "still running 10 s after SIG$1"
    fi
    local rc=0
    wait "$pid" || rc=$?
    exec {fd}>&-
    [ "$rc" = $((128 + $2)) ] || die "exit $rc, expected $((128 + $2))"
    same_bytes out.rt "$REF/chart.rt" "the output after SIG$1"
    expect_names tmp
}

damaged_output() {  # a record whose length announces 90 bytes more than there are
    head -c 1700 "$REF/chart.rt" >out.rt
    cp out.rt damaged.orig
}

case_append_damaged() {
    cp "$SAMPLES/chart.pic" chart.pic
    damaged_output
    local rc=0
    TMPDIR=$PWD tool import --append out.rt chart.pic || rc=$?
    [ "$rc" = 1 ] || die "exit $rc, expected 1"
    grep -q 'offset 2\b' tool.err || die "the message names no offset 2: $(head -n 2 tool.err | tr '\n' ' ')"
    same_bytes out.rt damaged.orig "the damaged output"
}

case_append_damaged_forced() {
    cp "$SAMPLES/chart.pic" chart.pic
    damaged_output
    local rc=0
    TMPDIR=$PWD tool import --append --force out.rt chart.pic || rc=$?
    [ "$rc" = 0 ] || die "exit $rc, expected 0: $(head -n 2 tool.err | tr '\n' ' ')"
    # The old bytes, then the new record (the chart's record without the
    # leading word).
    tail -c +3 "$REF/chart.rt" >record
    cat damaged.orig record >expected
    same_bytes out.rt expected "the forced append"
}

# ---------------------------------------------------------------------------
# 9. The same file in and out

case_same_file_import() {
    cp "$SAMPLES/chart.pic" chart.pic
    local rc=0
    TMPDIR=$PWD tool import --create chart.pic chart.pic || rc=$?
    [ "$rc" = 1 ] || die "exit $rc, expected 1"
    [ -s tool.err ] || die "exit 1 without a message"
    same_bytes chart.pic "$SAMPLES/chart.pic" "the picture"
}

case_same_file_render_hard_link() {
    cp "$REF/chart.cgm" in.cgm
    ln in.cgm alias.svg
    local before rc=0
    before=$(state in.cgm)
    TMPDIR=$PWD tool render in.cgm -o alias.svg || rc=$?
    [ "$rc" = 1 ] || die "exit $rc, expected 1"
    [ -s tool.err ] || die "exit 1 without a message"
    same_bytes in.cgm "$REF/chart.cgm" "the metafile"
    [ "$(state in.cgm)" = "$before" ] || die "the metafile changed: $(state in.cgm)"
    [ "$(state alias.svg)" = "$before" ] || die "the hard link was replaced: $(state alias.svg)"
}

case_same_file_convert_symlink() {
    cp "$SAMPLES/chart.pic" chart.pic
    ln -s chart.pic alias.cgm
    local rc=0
    TMPDIR=$PWD tool convert chart.pic -o alias.cgm || rc=$?
    [ "$rc" = 1 ] || die "exit $rc, expected 1"
    [ -s tool.err ] || die "exit 1 without a message"
    same_bytes chart.pic "$SAMPLES/chart.pic" "the picture"
    [ -L alias.cgm ] || die "the link was replaced"
}

# ---------------------------------------------------------------------------
# References, each made alone in a clean directory

make_references() {
    cd "$REF" || return 1
    cp "$SAMPLES/chart.pic" chart.pic
    lines_picture 2000 lines2000.pic
    lines_picture 5000 lines5000.pic
    lines_picture 6000 lines6000.pic
    local s
    for s in "chart.rt:create:chart.pic" "chart-chart.rt:create:chart.pic" "chart-chart.rt:append:chart.pic" \
        "lines2000.rt:create:lines2000.pic" "lines5000.rt:create:lines5000.pic"; do
        IFS=: read -r out mode pic <<<"$s"
        [ "$(lib --workdir "$REF" "$mode" "$out" "$pic")" = 0x0000 ] || { echo "import $mode $out failed"; return 1; }
    done
    TMPDIR=$REF tool convert --exact chart.pic -o chart.cgm || { echo "convert chart.pic failed"; return 1; }
    TMPDIR=$REF tool convert lines5000.pic -o lines5000.cgm || { echo "convert lines5000.pic failed"; return 1; }
    TMPDIR=$REF tool convert --format svg chart.pic -o chart.svg || { echo "convert --format svg failed"; return 1; }
    # The full-disk cases need a picture that fits an empty 96 KiB disk
    # but not the space the old output leaves.
    TMPDIR=$REF tool convert lines6000.pic -o lines6000.cgm || { echo "convert lines6000.pic failed"; return 1; }
    [ "$(wc -c <lines6000.cgm)" -gt 60000 ] || { echo "lines6000.cgm is smaller than expected"; return 1; }
    rm -f tool.err host.log lines6000.cgm
}

# ---------------------------------------------------------------------------

NAMESPACE_REFUSED=""
if [ "${ATTACKS_NO_NAMESPACE:-0}" = 1 ]; then
    NAMESPACE_REFUSED="private mount namespaces are switched off (ATTACKS_NO_NAMESPACE=1)"
elif ! command -v unshare >/dev/null; then
    NAMESPACE_REFUSED="unshare is not installed"
else
    mkdir "$SCRATCH/probe"
    probe=$(unshare --mount --propagation private \
        bash -c 'mount -t tmpfs -o size=16k tmpfs "$1" && echo mounted' attacks "$SCRATCH/probe" 2>&1)
    [ "$probe" = mounted ] || NAMESPACE_REFUSED="a private mount namespace with a tmpfs was refused: $(printf '%s' "$probe" | head -n 1)"
    rmdir "$SCRATCH/probe"
fi
export NAMESPACE_REFUSED
FILL=tmpfs
[ -z "$NAMESPACE_REFUSED" ] || FILL="ulimit"
# The cases in a namespace run in a new bash: it takes the functions along.
# shellcheck disable=SC2046
export -f $(declare -F | awk '{print $3}')

if ! why=$(make_references 2>"$SCRATCH/references.log"); then
    record FAILED "references" "$why; $(tail -n 2 "$SCRATCH/references.log" | tr '\n' ' ')"
    echo "attacks: the references could not be made; nothing else was run"
    exit 1
fi

for planted in "link:a link to a user's file" "dangling:a dangling link" "file:a user's file" "fifo:a FIFO" \
    "directory:a directory (refused)" "readonly:a file without write permission (refused)"; do
    for mode in create append; do
        run_case "library: PIC2CGM.TMP is ${planted#*:}, $mode" case_planted_temporary "${planted%%:*}" "$mode"
    done
done

for device in /dev/full /dev/null; do
    for mode in create append; do
        run_case "library: $mode onto $device refused" in_namespace case_library_device_output "$mode" "$device"
    done
done
for mode in create append; do
    run_case "library: $mode onto a FIFO refused" case_library_fifo_output "$mode"
done
run_case "tool: convert -o /dev/full" in_namespace case_tool_device_output /dev/full 1 convert chart.pic -o /dev/full
run_case "tool: convert --format svg -o /dev/full" \
    in_namespace case_tool_device_output /dev/full 1 convert --format svg chart.pic -o /dev/full
run_case "tool: render -o /dev/full" in_namespace case_tool_device_output /dev/full 1 render in.cgm -o /dev/full
run_case "tool: import --create /dev/full" \
    in_namespace case_tool_device_output /dev/full 1 import --create /dev/full chart.pic
run_case "tool: convert -o /dev/null succeeds" in_namespace case_tool_device_output /dev/null 0 convert chart.pic -o /dev/null

if [ "$FILL" = tmpfs ]; then
    run_fill() { run_case "full disk (96 KiB tmpfs): $1" in_namespace case_full_disk tmpfs "${@:2}"; }
else
    run_fill() { run_case "full disk (ulimit -f 50 KiB, no private tmpfs): $1" case_full_disk ulimit "${@:2}"; }
fi
run_fill "import --create" "$REF/lines5000.rt" import --create disk/lines5000.rt "$REF/lines6000.pic"
run_fill "import --append cut back" "$REF/lines5000.rt" import --append disk/lines5000.rt "$REF/lines6000.pic"
run_fill "convert -o" "$REF/lines5000.cgm" convert "$REF/lines6000.pic" -o disk/lines5000.cgm
run_fill "convert --format svg -o" "$REF/chart.svg" convert --format svg "$REF/lines6000.pic" -o disk/chart.svg

run_case "library: threads of one process import at once" case_threads
run_case "library: two processes import in one working directory" case_processes

run_case "library: byte count past 4 GiB (gtest)" case_gtest_wrap

run_case "library: picture is a FIFO" with_fifo_writer fifo_library create out.rt in.fifo
run_case "library: font preferences are a FIFO" \
    with_fifo_writer fifo_library --font-prefs in.fifo create out.rt chart.pic
run_case "tool: convert --font-prefs FIFO" with_fifo_writer fifo_tool convert --font-prefs in.fifo chart.pic -o out.cgm
run_case "tool: convert --palette FIFO" with_fifo_writer fifo_tool convert --palette in.fifo chart.pic -o out.cgm
run_case "tool: convert FIFO" with_fifo_writer fifo_tool convert in.fifo -o out.cgm
run_case "tool: dump FIFO" with_fifo_writer fifo_tool dump in.fifo
run_case "tool: render FIFO" with_fifo_writer fifo_tool render in.fifo -o out.svg

run_case "tool: SIGTERM while reading standard input" case_signal TERM 15
run_case "tool: SIGINT while reading standard input" case_signal INT 2
run_case "tool: SIGHUP while reading standard input" case_signal HUP 1
run_case "tool: import --append onto a damaged file refused" case_append_damaged
run_case "tool: import --append --force onto a damaged file" case_append_damaged_forced

run_case "tool: import --create chart.pic chart.pic" case_same_file_import
run_case "tool: render onto a hard link of the input" case_same_file_render_hard_link
run_case "tool: convert onto a symbolic link to the input" case_same_file_convert_symlink

passed=$(grep -c '^ok ' "$RESULTS")
failed=$(grep -c '^FAILED ' "$RESULTS")
skipped=$(grep -c '^skipped ' "$RESULTS")
echo "attacks: $passed ok, $failed failed, $skipped skipped"
[ "$failed" = 0 ]
