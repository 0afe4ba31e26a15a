#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The package and the image for the guest's nights: the .deb as users get it
# (CPack), and the guest's disk image, made or taken from the cache.
# Usage: prepare.sh BUILD_DIR GUEST_DIR   (GUEST_DIR/otboy.deb, GUEST_DIR/image)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:?BUILD_DIR}
guest=${2:?GUEST_DIR}
mkdir -p "$guest"
rm -f "$build"/otboy_*.deb
cmake --build "$build" --target package >"$guest/package.log" 2>&1 || { cat "$guest/package.log" >&2; exit 1; }
debs=("$build"/otboy_*.deb)
[[ ${#debs[@]} -eq 1 && -f ${debs[0]} ]] || { echo "no single .deb from the package target" >&2; exit 1; }
# The name apt needs: a path that starts with ./ or /, ending in .deb.
cp "${debs[0]}" "$guest/otboy.deb"
image=$("$here/image.sh" "$guest/otboy.deb" "$guest/images" | tee /dev/stderr | tail -n 1)
ln -sfn "$image" "$guest/image"
