#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Makes the guest's disk image once: a Debian 12 root from this machine's own apt
# sources (mmdebstrap), with the guest's packages and everything the program's
# .deb depends on and recommends, so that installing the .deb inside the guest
# needs no network. Kept under IMAGES/<hash of the package list and the set-up>,
# so a second run with the same list reuses it; other images there are removed.
# Usage: image.sh DEB IMAGES   (prints the image's folder on its last line)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
deb=${1:?DEB}
images=${2:?IMAGES}
mkdir -p "$images"
images=$(cd "$images" && pwd)

names() { sed 's/([^)]*)//g; s/|[^,]*//g' | tr ',' '\n' | awk 'NF {print $1}'; }
packages=$(
  {
    grep -v -e '^#' -e '^$' "$here/packages.txt"
    dpkg-deb -f "$deb" Depends | names
    dpkg-deb -f "$deb" Recommends | names
  } | sort -u
)
hash=$( { echo "$packages"; cat "$here/customize.sh"; } | sha256sum | cut -c1-16)
image=$images/$hash
if [[ -f $image/ready ]]; then
  echo "guest image $hash: cached"
  echo "$image"
  exit 0
fi
find "$images" -mindepth 1 -maxdepth 1 ! -name "$hash" -exec rm -rf {} +
rm -rf "$image"
mkdir -p "$image"

sources=()
for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources; do
  [[ -s $f ]] && grep -qE '^(deb |Types:)' "$f" && sources+=("$f")
done
((${#sources[@]})) || { echo "no apt sources on this machine to build the guest from" >&2; exit 1; }
start=$SECONDS
include=$(echo "$packages" | paste -sd, -)
mmdebstrap --variant=minbase --include="$include" --skip=cleanup/apt/lists \
  --customize-hook="sh $here/customize.sh \"\$1\"" \
  bookworm "$image/root" "${sources[@]}" >"$image/mmdebstrap.log" 2>&1 ||
  { tail -n 30 "$image/mmdebstrap.log" >&2; exit 1; }
cp "$image"/root/boot/vmlinuz-* "$image/vmlinuz"
cp "$image"/root/boot/initrd.img-* "$image/initrd.img"
truncate -s 4G "$image/root.ext4"
mkfs.ext4 -q -L guestroot -d "$image/root" "$image/root.ext4"
rm -rf "$image/root"
touch "$image/ready"
echo "guest image $hash: built in $((SECONDS - start)) s, $(du -sh "$image" | cut -f1)"
echo "$image"
