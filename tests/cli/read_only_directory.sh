#!/usr/bin/env bash
# The tool run from a working directory it may not write to: the temporary
# metafile goes to the tool's private run directory, so conversion and
# import still work and nothing is written to the working directory.
# Run as root, the tool is started as the unprivileged user "nobody" (root
# may write anywhere).
# Usage: read_only_directory.sh PIC2CGM SAMPLE.pic
set -euo pipefail
tool="$1"
sample="$2"
base="$(mktemp -d)"
trap 'chmod -R u+w "$base"; rm -rf "$base"' EXIT
chmod 755 "$base"
mkdir "$base/readonly" "$base/out"
cp "$sample" "$base/in.pic"
chmod 644 "$base/in.pic"
chmod 555 "$base/readonly"
run=()
if [ "$(id -u)" = 0 ]; then
  if ! command -v setpriv > /dev/null; then
    echo "setpriv (util-linux) is missing: cannot run as an unprivileged user"
    exit 77
  fi
  chown nobody "$base/out"
  # The tool must be reachable for that user.
  if ! setpriv --reuid=nobody --regid=nogroup --clear-groups test -x "$tool"; then
    echo "the tool at $tool cannot be run by user nobody: check skipped"
    exit 77
  fi
  run=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
fi
cd "$base/readonly"
if "${run[@]}" touch probe 2> /dev/null; then
  echo "the working directory is writable: check cannot be made"
  exit 77
fi
"${run[@]}" "$tool" convert --exact "$base/in.pic" -o "$base/out/in.cgm"
"${run[@]}" "$tool" import --create "$base/out/in.rt" "$base/in.pic"
test -s "$base/out/in.cgm"
test -s "$base/out/in.rt"
if [ -n "$(ls -A "$base/readonly")" ]; then
  echo "the tool wrote into the read-only working directory:" >&2
  ls -la "$base/readonly" >&2
  exit 1
fi
echo "converted and imported from a read-only working directory"
