#!/usr/bin/env bash
# Makes a virtual environment of Debian's interpreter that sees Debian's
# packages and installs the pic2cgm package into it as a user does
# (pip install --no-build-isolation), from a copy of python/ so that the
# build leaves the sources as they are. Exits 77 (a skip), naming the
# Debian packages to install, when any is missing.
#
#   install_package.sh VENV COPY CMAKE-BUILD-DIR SOURCE-DIR
set -u
venv="$1" copy="$2" cmake_build="$3" source="$4"
python=/usr/bin/python3
# No environment of an earlier run is left for the tests to take.
rm -rf "$venv" "$copy"
if [ ! -x "$python" ]; then
  echo "python.install: $python is missing (Debian python3)"
  exit 77
fi
missing=()
for need in ensurepip:python3-venv pybind11:python3-pybind11 setuptools:python3-setuptools wheel:python3-wheel \
            pytest:python3-pytest; do
  "$python" -c "import ${need%%:*}" 2> /dev/null || missing+=("${need#*:}")
done
"$python" -c "import os, sysconfig; assert os.path.isfile(sysconfig.get_paths()['include'] + '/Python.h')" \
  2> /dev/null || missing+=(python3-dev)
if [ "${#missing[@]}" -gt 0 ]; then
  echo "python.install: skipped, install the Debian packages ${missing[*]}"
  exit 77
fi
"$python" -m venv --system-site-packages "$venv" || exit 1
mkdir -p "$copy" || exit 1
(cd "$source/python" && tar --exclude=./build --exclude='./*.egg-info' --exclude=__pycache__ -cf - .) |
  (cd "$copy" && tar -xf -) || exit 1
PIC2CGM_SOURCE_DIR="$source" PIC2CGM_CMAKE_BUILD_DIR="$cmake_build" PIC2CGM_BUILD_JOBS=4 \
  PIC2CGM_CMAKE_ARGS="-DPIC2CGM_WARNINGS_AS_ERRORS=ON" \
  "$venv/bin/pip" install --no-build-isolation --no-index --no-deps --disable-pip-version-check -q "$copy" || exit 1
# The package is the one installed, not the copy it was built from.
(cd / && "$venv/bin/python" -c "import pic2cgm, sys; print('python.install:', pic2cgm.__file__, pic2cgm.FORMS)")
