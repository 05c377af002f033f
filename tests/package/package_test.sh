#!/usr/bin/env bash
# The Debian packages as a user receives them: made by cpack from the build
# tree, checked by lintian, their contents, control fields, copyright and
# changelog read with dpkg-deb, then unpacked together into a scratch root
# where the packaged tool converts a sample exactly as the build's tool
# does and a C host builds against the development package.
# Each check prints ok, FAILED or skipped; exit status 77 when dpkg-deb or
# lintian is missing (after every check that could run).
#
#   package_test.sh BUILD-DIRECTORY SAMPLES-DIRECTORY C-HOST-SOURCE WORK-DIRECTORY C-COMPILER [C-FLAGS [LINK-FLAGS]]
set -u
build="$1"
samples="$2"
c_host="$3"
work="$4"
cc="$5"
c_flags="${6:-}"
link_flags="${7:-}"
failures=0
skip=0

ok() { echo "ok      $1"; }
failed() { echo "FAILED  $1: $2"; failures=$((failures + 1)); }
skipped() { echo "skipped $1: $2"; skip=1; }

if ! command -v dpkg-deb > /dev/null || ! command -v dpkg-shlibdeps > /dev/null; then
  echo "skipped: dpkg-deb or dpkg-shlibdeps missing (Debian dpkg-dev)"
  exit 77
fi
rm -rf "$work"
mkdir -p "$work"
if ! cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/packages" > "$work/cpack.log" 2>&1; then
  cat "$work/cpack.log"
  echo "FAILED  cpack"
  exit 1
fi
deb() { ls "$work/packages/$1"_*.deb 2> /dev/null | head -1; }
lib_deb="$(deb libpicfilter1)"
dev_deb="$(deb libpicfilter-dev)"
tool_deb="$(deb pic2cgm)"
for package in "$lib_deb" "$dev_deb" "$tool_deb"; do
  [ -n "$package" ] || { ls "$work/packages"; echo "FAILED  a package is missing"; exit 1; }
done
version="$(dpkg-deb -f "$tool_deb" Version)"

# What each package holds (a regular expression per file), and that no
# file is in two packages, which dpkg would refuse.
contents() { dpkg-deb -c "$1" | awk '{print $6}' | sed 's|^\./||'; }
holds() {
  local package="$1" name="$2" listing pattern
  listing="$(contents "$package")"
  shift 2
  for pattern in "$@"; do
    printf '%s\n' "$listing" | grep -qxE "$pattern" ||
      failed "$name holds $pattern" "not in: $(printf '%s' "$listing" | tr '\n' ' ')"
  done
}
lib='usr/lib/([a-z0-9_-]+/)?'
before=$failures
holds "$lib_deb" libpicfilter1 "${lib}libpicfilter\.so\.1" "${lib}libpicfilter\.so\.1\.[0-9.]+" \
  usr/share/doc/libpicfilter1/copyright usr/share/doc/libpicfilter1/changelog\.Debian\.gz
holds "$dev_deb" libpicfilter-dev usr/include/picfilter\.h "${lib}libpicfilter\.so" \
  "${lib}pkgconfig/picfilter\.pc" "${lib}cmake/picfilter/picfilterConfig\.cmake" \
  usr/share/man/man3/picfilter\.3\.gz usr/share/doc/libpicfilter-dev/copyright
holds "$tool_deb" pic2cgm usr/bin/pic2cgm usr/share/man/man1/pic2cgm\.1\.gz \
  usr/share/bash-completion/completions/pic2cgm usr/share/mime/packages/pic2cgm\.xml \
  usr/share/pic2cgm/pic2cgm\.magic usr/share/thumbnailers/pic2cgm\.thumbnailer \
  usr/share/doc/pic2cgm/copyright usr/share/doc/pic2cgm/changelog\.Debian\.gz
if contents "$lib_deb" | grep -q 'libpicfilter\.so$'; then failed "libpicfilter1" "holds the link name libpicfilter.so"; fi
shared="$(for p in "$lib_deb" "$dev_deb" "$tool_deb"; do contents "$p" | grep -v '/$'; done | sort | uniq -d)"
[ -z "$shared" ] && ok "each file in one package" || failed "files in two packages" "$shared"
[ "$failures" = "$before" ] && ok "the contents of the packages"

# Control fields: the development files need the library of the same
# version, the library and the tool what dpkg-shlibdeps found, the library
# has a shlibs file and the ldconfig trigger.
depends="$(dpkg-deb -f "$dev_deb" Depends)"
case "$depends" in *"libpicfilter1 (= $version)"*) ok "libpicfilter-dev depends on libpicfilter1 (= $version)" ;;
  *) failed "libpicfilter-dev Depends" "'$depends'" ;; esac
for package in "$lib_deb" "$tool_deb"; do
  depends="$(dpkg-deb -f "$package" Depends)"
  case "$depends" in *"libc6 (>= "*) ok "$(basename "$package"): Depends $depends" ;;
    *) failed "$(basename "$package") Depends" "no shared-library dependencies: '$depends'" ;; esac
done
shlibs="$(dpkg-deb -I "$lib_deb" shlibs 2> /dev/null)"
[[ "$shlibs" == "libpicfilter 1 libpicfilter1 "* ]] && ok "shlibs: $shlibs" || failed "shlibs" "'$shlibs'"
dpkg-deb -I "$lib_deb" triggers 2> /dev/null | grep -qx 'activate-noawait ldconfig' &&
  ok "the ldconfig trigger" || failed "triggers" "no ldconfig trigger"

# Copyright and changelog, as unpacked.
root="$work/root"
for package in "$lib_deb" "$dev_deb" "$tool_deb"; do dpkg-deb -x "$package" "$root"; done
for name in libpicfilter1 libpicfilter-dev pic2cgm; do
  copyright="$root/usr/share/doc/$name/copyright"
  if head -1 "$copyright" | grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' &&
    grep -qx 'Copyright: 2026 the pic2cgm authors' "$copyright" && grep -qx 'License: Expat' "$copyright"; then
    ok "$name: machine-readable copyright"
  else
    failed "$name copyright" "$(head -8 "$copyright")"
  fi
  first="$(gzip -dc "$root/usr/share/doc/$name/changelog.Debian.gz" | head -1)"
  [[ "$first" == "pic2cgm ($version) "* ]] && ok "$name: changelog of $version" || failed "$name changelog" "'$first'"
done

# lintian: no error; its warnings are shown.
if command -v lintian > /dev/null; then
  lintian --allow-root "$lib_deb" "$dev_deb" "$tool_deb" > "$work/lintian.log" 2>&1
  sed 's/^/        /' "$work/lintian.log"
  if grep -q '^E: ' "$work/lintian.log"; then
    failed "lintian" "errors above"
  else
    ok "lintian reports no error"
  fi
else
  skipped "lintian" "lintian missing (Debian lintian)"
fi

# The packaged tool, from the unpacked tree, against the build's own.
libdir="$(dirname "$(find "$root/usr/lib" -name 'libpicfilter.so.1' | head -1)")"
packaged() { LD_LIBRARY_PATH="$libdir${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}" "$root/usr/bin/pic2cgm" "$@"; }
got="$(packaged --version)"
[ "$got" = "pic2cgm ${version%-*}" ] && ok "the packaged tool is version ${version%-*}" || failed "--version" "'$got'"
mkdir -p "$work/run"
if packaged convert "$samples/chart.pic" -o "$work/run/packaged.cgm" 2> "$work/run/convert.log" &&
  "$build/pic2cgm" convert "$samples/chart.pic" -o "$work/run/built.cgm" 2> /dev/null &&
  cmp -s "$work/run/packaged.cgm" "$work/run/built.cgm"; then
  ok "the packaged tool converts chart.pic as the build's tool does"
else
  failed "the packaged tool's convert" "$(cat "$work/run/convert.log")"
fi
if packaged import --create "$work/run/out.rt" "$samples/chart.pic" > /dev/null 2>&1 &&
  packaged identify "$work/run/out.rt" | grep -q 'rich-text file'; then
  ok "the packaged tool imports chart.pic"
else
  failed "the packaged tool's import" "$(packaged identify "$work/run/out.rt" 2>&1)"
fi

# A C host built against the unpacked development package through its
# pkg-config file, run with the unpacked library.
pc="$(find "$root/usr/lib" -name picfilter.pc | head -1)"
if command -v pkg-config > /dev/null; then
  # shellcheck disable=SC2046,SC2086
  if "$cc" $c_flags $(PKG_CONFIG_PATH="$(dirname "$pc")" pkg-config --cflags picfilter) "$c_host" \
    -o "$work/run/c_host" $(PKG_CONFIG_PATH="$(dirname "$pc")" pkg-config --libs picfilter) $link_flags \
    > "$work/run/cc.log" 2>&1; then
    mkdir -p "$work/run/host"
    if LD_LIBRARY_PATH="$libdir" "$work/run/c_host" "$work/run/host" > "$work/run/host.log" 2>&1; then
      ok "a C host builds against libpicfilter-dev and runs with libpicfilter1"
    else
      failed "the C host" "$(cat "$work/run/host.log")"
    fi
  else
    failed "building the C host against libpicfilter-dev" "$(cat "$work/run/cc.log")"
  fi
else
  skipped "the C host" "pkg-config missing (Debian pkg-config)"
fi

if [ "$failures" -gt 0 ]; then
  echo "$failures package check(s) failed"
  exit 1
fi
[ "$skip" = 0 ] || exit 77
