#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs the built project into a scratch root as a distribution would (prefix /usr, DESTDIR),
# checks the desktop integration files there, then builds the Debian package and checks what it
# holds and what it depends on.
# Usage: check_package.sh BUILD_DIR
set -euo pipefail
build=$1

work=$(mktemp -d "${TMPDIR:-/tmp}/otboy-packaging.XXXXXX")
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

echo "== install into $work/root"
DESTDIR="$work/root" cmake --install "$build" --prefix /usr >"$work/install.log" ||
  { cat "$work/install.log" >&2; exit 1; }
usr=$work/root/usr
desktop=$usr/share/applications/otboy.desktop
[[ -f $desktop ]] || fail "no share/applications/otboy.desktop"
metainfos=("$usr"/share/metainfo/*.metainfo.xml)
[[ ${#metainfos[@]} -eq 1 && -f ${metainfos[0]} ]] || fail "not one file in share/metainfo"
[[ $failures -eq 0 ]] || exit 1
metainfo=${metainfos[0]}
# Software centres look the component up by its file name.
appstream_id=$(sed -n 's|.*<id>\(.*\)</id>.*|\1|p' "$metainfo")
[[ $(basename "$metainfo") == "$appstream_id.metainfo.xml" ]] ||
  fail "$(basename "$metainfo") is not named after its id '$appstream_id'"

desktop-file-validate "$desktop" || fail "desktop-file-validate rejects otboy.desktop"
appstreamcli validate --no-net "$metainfo" || fail "appstreamcli rejects the metainfo"

# What the menu entry and the software centre point at must be installed.
exec_name=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$desktop")
icon_name=$(sed -n 's/^Icon=//p' "$desktop")
[[ $exec_name == otboy ]] || fail "Exec= starts '$exec_name', not otboy"
grep -q "<launchable type=\"desktop-id\">otboy.desktop</launchable>" "$metainfo" ||
  fail "the metainfo does not launch otboy.desktop"
grep -q "<binary>$exec_name</binary>" "$metainfo" || fail "the metainfo does not provide $exec_name"
for size in 16 32 48; do
  png=$usr/share/icons/hicolor/${size}x${size}/apps/$icon_name.png
  if [[ ! -f $png ]]; then
    fail "no ${size}x${size} icon named '$icon_name'"
    continue
  fi
  # The PNG header's width and height, big-endian at bytes 16 to 23.
  read -r w h < <(od -An -tu1 -j16 -N8 "$png" |
    awk '{print $1*16777216+$2*65536+$3*256+$4, $5*16777216+$6*65536+$7*256+$8}')
  [[ "$w x $h" == "$size x $size" ]] || fail "$png is $w x $h"
done
[[ -x $usr/bin/$exec_name ]] || fail "no executable bin/$exec_name"
# The licence, where Debian keeps it and where software centres read it.
grep -q '^License: MIT$' "$usr/share/doc/otboy/copyright" 2>/dev/null ||
  fail "no share/doc/otboy/copyright naming the MIT licence"
grep -q '<project_license>MIT</project_license>' "$metainfo" || fail "the metainfo names no licence"

echo "== cpack -G DEB"
mkdir "$work/pkg"
(cd "$work/pkg" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/pkg") \
  >"$work/cpack.log" 2>&1 || { cat "$work/cpack.log" >&2; exit 1; }
# A warning here means a packaging setting was misread (a quote in a text splits it, say).
if grep -q "Warning" "$work/cpack.log"; then
  cat "$work/cpack.log" >&2
  fail "cpack warned"
fi
debs=("$work"/pkg/*.deb)
[[ ${#debs[@]} -eq 1 && -f ${debs[0]} ]] || { fail "cpack made no single .deb"; exit 1; }
deb=${debs[0]}
echo "package: $(basename "$deb")"

dpkg-deb -c "$deb" | awk '{print $NF}' >"$work/contents"
expected=(./usr/share/applications/otboy.desktop "./usr/share/metainfo/$appstream_id.metainfo.xml")
for size in 16 32 48; do
  expected+=("./usr/share/icons/hicolor/${size}x${size}/apps/otboy.png")
done
expected+=(./usr/bin/otboy)
for path in "${expected[@]}"; do
  grep -qxF "$path" "$work/contents" || fail "the package lacks $path"
done
if grep -v '/$' "$work/contents" | grep -v '^\./usr/' >"$work/outside"; then
  fail "the package installs outside /usr: $(tr '\n' ' ' <"$work/outside")"
fi

field() { dpkg-deb -f "$deb" "$1"; }
[[ $(field Package) == otboy ]] || fail "Package is '$(field Package)'"
[[ $(field Section) == utils ]] || fail "Section is '$(field Section)'"
[[ $(field Architecture) == "$(dpkg --print-architecture)" ]] ||
  fail "Architecture is '$(field Architecture)'"
[[ -n $(field Maintainer) ]] || fail "no Maintainer"
[[ -n $(field Description) ]] || fail "no Description"

# Depends: names only, versions dropped.
field Depends | tr ',' '\n' | sed 's/(.*)//; s/[[:space:]]//g' | grep -v '^$' | sort -u \
  >"$work/depends"
echo "depends: $(tr '\n' ' ' <"$work/depends")"
wanted=(libqt6core6 libqt6gui6 libqt6widgets6 libqt6dbus6 libgstreamer1.0-0
  libgstreamer-plugins-base1.0-0 gstreamer1.0-plugins-base gstreamer1.0-plugins-good
  gstreamer1.0-plugins-bad gstreamer1.0-plugins-ugly gstreamer1.0-libav gstreamer1.0-pulseaudio gstreamer1.0-x
  timgm6mb-soundfont fonts-dejavu-core)
for package in "${wanted[@]}"; do
  grep -qxF "$package" "$work/depends" || fail "Depends lacks $package"
done
# Every name must be a real package of this distribution (a misspelt or renamed one makes the
# package uninstallable). Without apt lists only installed packages can be looked up.
have_lists=0
compgen -G "/var/lib/apt/lists/*_Packages*" >/dev/null && have_lists=1
while read -r package; do
  if dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    continue
  elif [[ $have_lists == 1 ]]; then
    apt-cache show "$package" >/dev/null 2>&1 || fail "Depends names unknown package $package"
  else
    echo "note: $package is not installed and there are no apt lists to look it up"
  fi
done <"$work/depends"
# And the whole set, versions included, must be satisfiable here (a simulation; nothing is
# installed).
if [[ $have_lists == 1 ]]; then
  apt-get install -s -q "$deb" >"$work/apt.log" 2>&1 ||
    { cat "$work/apt.log" >&2; fail "apt cannot install the package"; }
fi

# Every library the program links directly must come from a package it depends on.
binary=$usr/bin/otboy
ldd "$binary" >"$work/ldd" || fail "ldd cannot read bin/otboy"
readelf -d "$binary" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' >"$work/needed"
[[ -s $work/needed ]] || fail "bin/otboy links no libraries?"
while read -r soname; do
  path=$(awk -v n="$soname" '$1 == n && $2 == "=>" {print $3}' "$work/ldd")
  # The dynamic loader is listed by its full path, without "=>".
  [[ -n $path ]] || path=$(awk -v n="/$soname" 'substr($1, length($1) - length(n) + 1) == n {print $1}' "$work/ldd")
  [[ -n $path ]] || { fail "$soname is not found at run time"; continue; }
  owner=""
  for candidate in "$path" "$(readlink -f "$path")" "${path#/usr}" "/usr$path"; do
    owner=$(dpkg-query -S "$candidate" 2>/dev/null | head -1 | cut -d: -f1) && [[ -n $owner ]] &&
      break
  done
  case $owner in
    libasan* | libubsan*) continue ;; # only in sanitizer builds
    "") fail "no package owns $path ($soname)" ;;
    *) grep -qxF "$owner" "$work/depends" || fail "$soname comes from $owner, not in Depends" ;;
  esac
done <"$work/needed"

# Running straight on Wayland needs Qt's plugin for it.
field Recommends | tr ',' '\n' | sed 's/(.*)//; s/[[:space:]]//g' | grep -qxF qt6-wayland ||
  fail "Recommends lacks qt6-wayland: '$(field Recommends)'"
# The shipped program and module are stripped: no debug information, no symbol table.
mkdir "$work/unpacked"
dpkg-deb -x "$deb" "$work/unpacked"
while read -r elf; do
  sections=$(readelf -S --wide "$elf" 2>/dev/null) || continue
  [[ $sections == *"ELF"* || $sections == *"Section Headers"* ]] || continue
  if grep -qE '\.(debug_info|symtab)\b' <<<"$sections"; then
    fail "${elf#"$work/unpacked"} is not stripped ($(du -h "$elf" | cut -f1))"
  else
    echo "stripped: ${elf#"$work/unpacked"} ($(du -h "$elf" | cut -f1))"
  fi
done < <(find "$work/unpacked" -type f \( -perm -u+x -o -name '*.so' \))

# Debian's own judgement of the package: no error and no warning (informational tags and
# overrides stay out of it).
echo "== lintian"
if lintian --fail-on error,warning --suppress-tags-from-file /dev/null "$deb" >"$work/lintian.log" 2>&1; then
  cat "$work/lintian.log"
else
  cat "$work/lintian.log" >&2
  fail "lintian finds errors or warnings"
fi
# What lintian only mentions: the hardening of a release build (a debug or sanitized build,
# such as the test command's second run, is built without it on purpose).
cached() { sed -n "s/^$1:[A-Z]*=//p" "$build/CMakeCache.txt"; }
if [[ " Release RelWithDebInfo MinSizeRel " == *" $(cached CMAKE_BUILD_TYPE) "* &&
  "$(cached OTBOY_SANITIZE)" != ON && "$(cached OTBOY_FUZZ)" != ON ]]; then
  for tag in hardening-no-bindnow hardening-no-fortify-functions hardening-no-relro; do
    if lintian -I --tags "$tag" "$deb" 2>/dev/null | grep -q "$tag"; then
      fail "lintian: $tag"
    fi
  done
else
  echo "hardening: not a release build, not judged"
fi
# The manual page says what the program does and where its trail goes.
man1=$work/unpacked/usr/share/man/man1/otboy.1.gz
if [[ -f $man1 ]]; then
  zcat "$man1" | grep -q 'journalctl' || fail "the manual page does not say where the trail goes"
else
  fail "no manual page usr/share/man/man1/otboy.1.gz"
fi

if [[ $failures -ne 0 ]]; then
  echo "$failures check(s) failed" >&2
  exit 1
fi
echo "all packaging checks passed"
