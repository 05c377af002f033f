#!/usr/bin/env bash
# The manual pages as man shows them: no warning from groff or man, the
# sections of a command's page in their order, every command and option
# the tool's help names in the tool's page (so the two never drift), and
# every call and status of the library's header in the library's page.
# Each check prints ok or FAILED; exit status 77 when man is missing.
#
#   man_pages_test.sh TOOL PAGE.1 PAGE.3 HEADER
set -u
tool="$1"
tool_page="$2"
library_page="$3"
header="$4"
failures=0

ok() { echo "ok      $1"; }
failed() { echo "FAILED  $1: $2"; failures=$((failures + 1)); }

if ! command -v man > /dev/null; then
  echo "skipped: man missing (Debian man-db and groff-base)"
  exit 77
fi

# The page as text, one paragraph a line so that nothing is broken across
# lines.
render() { LC_ALL=C.UTF-8 MANWIDTH=4000 man -l -P cat "$1" 2> /dev/null; }

for page in "$tool_page" "$library_page"; do
  warnings="$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" 2>&1 > /dev/null)"
  [ -z "$warnings" ] && ok "man --warnings: $(basename "$page")" ||
    failed "man --warnings: $(basename "$page")" "$warnings"
done

tool_text="$(render "$tool_page")"
headings="$(printf '%s\n' "$tool_text" | grep -E '^[A-Z][A-Z ]+$' | tr '\n' ',')"
expected="NAME,SYNOPSIS,DESCRIPTION,COMMANDS,OPTIONS,EXIT STATUS,ENVIRONMENT,FILES,EXAMPLES,SEE ALSO,"
[ "$headings" = "$expected" ] && ok "the sections of pic2cgm(1)" || failed "the sections of pic2cgm(1)" "got '$headings'"

# section NAME: the lines of one section of the tool's page.
section() { printf '%s\n' "$tool_text" | sed -n "/^$1\$/,/^[A-Z][A-Z ]*\$/p"; }

# Each command of the help's usage, in the synopsis and described under
# COMMANDS.
help="$("$tool" --help)"
commands="$(printf '%s\n' "$help" | sed -n 's/^ *pic2cgm \([a-z][a-z]*\).*/\1/p' | sort -u)"
[ -n "$commands" ] || failed "commands of --help" "none found in: $(printf '%s' "$help" | head -3)"
for command in $commands; do
  section SYNOPSIS | grep -qE "^ *pic2cgm $command( |\$)" || failed "synopsis" "no line for $command"
  section COMMANDS | grep -qE "^ *$command( |\$)" || failed "commands" "$command not described"
done
ok "every command of --help in the synopsis and under COMMANDS"

# Every option the help names, its own and each command's, under OPTIONS
# as a word of its own.
all_help="$help"
for command in $commands; do
  all_help+=$'\n'"$("$tool" "$command" --help 2> /dev/null)"
done
options="$(printf '%s\n' "$all_help" | grep -oE '(^|[[:space:]([|,])--?[A-Za-z][A-Za-z0-9-]*' |
  sed -E 's/^[[:space:]([|,]//' | sort -u)"
[ -n "$options" ] || failed "options of --help" "none found"
missing=""
for option in $options; do
  section OPTIONS | grep -qE -- "(^|[^A-Za-z0-9-])$option([^A-Za-z0-9-]|\$)" || missing+=" $option"
done
[ -z "$missing" ] && ok "every option of --help under OPTIONS ($(echo $options | wc -w) options)" ||
  failed "options of --help missing from the page" "$missing"

# Every call the header exports and every status it defines in
# picfilter(3).
library_text="$(render "$library_page")"
calls="$(grep -oE 'PICFILTER_CALL \**[A-Za-z]+\(' "$header" | sed -E 's/PICFILTER_CALL \**//; s/\($//' | sort -u)"
statuses="$(grep -oE '^#define (PIC_ERR|PIC_WS|PIC_HOST|PIC_STATUS|PIC_PKG|PIC_IMPORT)_[A-Z_]+' "$header" |
  sed 's/^#define //' | sort -u)"
[ -n "$calls" ] && [ -n "$statuses" ] || failed "the header" "no calls or statuses found in $header"
missing=""
for name in $calls $statuses; do
  printf '%s\n' "$library_text" | grep -qE "(^|[^A-Za-z0-9_])$name([^A-Za-z0-9_]|\$)" || missing+=" $name"
done
[ -z "$missing" ] && ok "every call and status of picfilter.h in picfilter(3)" ||
  failed "names of picfilter.h missing from picfilter(3)" "$missing"
for heading in SYNOPSIS DESCRIPTION "RETURN VALUE" "THREAD SAFETY" "SEE ALSO"; do
  printf '%s\n' "$library_text" | grep -qx "$heading" || failed "picfilter(3)" "no section $heading"
done
ok "the sections of picfilter(3)"

if [ "$failures" -gt 0 ]; then
  echo "$failures man page check(s) failed"
  exit 1
fi
