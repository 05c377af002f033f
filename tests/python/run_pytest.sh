#!/usr/bin/env bash
# Runs one test file with pytest in the virtual environment python.install
# made. Exits 77 (a skip) when the environment is not there (its install
# was skipped) or a module the file needs is missing, naming its Debian
# package.
#
#   run_pytest.sh VENV TEST-FILE [MODULE:DEBIAN-PACKAGE...]
set -u
venv="$1" file="$2"
shift 2
if [ ! -x "$venv/bin/python" ]; then
  echo "$(basename "$file"): skipped, no virtual environment with the package (see python.install)"
  exit 77
fi
for need in pytest:python3-pytest "$@"; do
  if ! "$venv/bin/python" -c "import ${need%%:*}" 2> /dev/null; then
    echo "$(basename "$file"): skipped, install the Debian package ${need#*:}"
    exit 77
  fi
done
cd "$(dirname "$venv")" || exit 1
exec "$venv/bin/python" -m pytest -q -p no:cacheprovider --rootdir . "$file"
