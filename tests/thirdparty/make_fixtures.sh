#!/bin/sh
# Makes binary CGM files with the plotting programs installed here, for
# the tests of metafiles from other producers:
#   plotutils-lines.cgm     graph: a line with a title and axis labels
#   plotutils-markers.cgm   graph: markers only
#   plotutils-filled.cgm    graph: a filled, coloured curve
#   plotutils-version1.cgm  graph with CGM_MAX_VERSION=1
#   plotutils-clear-text.cgm  the lines of plotutils-lines.cgm with
#                           CGM_ENCODING=clear_text
#   gnuplot-lines.cgm       gnuplot, cgm terminal: a curve, title and key
#   gnuplot-styles.cgm      gnuplot, cgm terminal in colour: points, a
#                           filled curve, lines with points, turned labels
# A program that is missing is named, with its Debian package, in
# OUTDIR/skipped.txt ("PROGRAM: reason", one a line); the others still run.
#
#   make_fixtures.sh OUTDIR
# Exit status: 0 when every program that is installed made its files,
# 1 when one of them failed, 2 on a usage error.
set -u
if [ $# -ne 1 ]; then
  echo "usage: make_fixtures.sh OUTDIR" >&2
  exit 2
fi
out=$1
mkdir -p "$out" || exit 1
: > "$out/skipped.txt"
failed=0

# x and x squared, as graph reads them.
printf '0 0\n1 1\n2 4\n3 9\n' > "$out/squares.dat"

# Runs graph with the given options on the data into FILE.
graph_into() {
  file=$1
  shift
  if ! graph -T cgm "$@" "$out/squares.dat" > "$out/$file" 2> "$out/$file.log"; then
    echo "graph failed for $file:" >&2
    cat "$out/$file.log" >&2
    failed=1
  fi
}

if command -v graph > /dev/null 2>&1; then
  CGM_ENCODING=binary graph_into plotutils-lines.cgm -L "Squares" -X "x axis" -Y "y axis"
  CGM_ENCODING=binary graph_into plotutils-markers.cgm -S 4 -m 0 -L "Marks"
  CGM_ENCODING=binary graph_into plotutils-filled.cgm -C -m 2 -q 0.5
  CGM_ENCODING=binary CGM_MAX_VERSION=1 graph_into plotutils-version1.cgm -L "Version one"
  CGM_ENCODING=clear_text graph_into plotutils-clear-text.cgm -L "Squares" -X "x axis" -Y "y axis"
else
  echo "plotutils: graph is not installed (Debian package plotutils)" >> "$out/skipped.txt"
fi

# Runs gnuplot on a script of commands (from standard input) that writes FILE.
gnuplot_into() {
  file=$1
  if ! { echo "set output '$out/$file'"; cat; } | gnuplot > "$out/$file.log" 2>&1 || [ ! -s "$out/$file" ]; then
    echo "gnuplot failed for $file:" >&2
    cat "$out/$file.log" >&2
    failed=1
  fi
}

if command -v gnuplot > /dev/null 2>&1; then
  gnuplot_into gnuplot-lines.cgm <<'GNUPLOT'
set terminal cgm
set title "Sine"
plot sin(x) title "sin"
GNUPLOT
  gnuplot_into gnuplot-styles.cgm <<'GNUPLOT'
set terminal cgm color solid
set title "Styles"
set xlabel "time"
set ylabel "level" rotate
set label "turned" at 1,0.5 rotate by 45
plot [0:6] sin(x) with points pt 6 title "points", cos(x) with filledcurves y1=0 title "filled", x/6 with linespoints title "both"
GNUPLOT
else
  echo "gnuplot: gnuplot is not installed (Debian package gnuplot-nox)" >> "$out/skipped.txt"
fi
exit $failed
