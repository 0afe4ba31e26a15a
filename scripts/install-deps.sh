#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs the Debian packages named in scripts/deps/<set>.txt that are missing.
# Usage: install-deps.sh SET...   (sets: build run test, or any other list there)
# Without root and without sudo it installs nothing: it names the missing
# packages in one line and fails.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"

wanted=()
for set in "$@"; do
  while read -r package _; do
    [[ -z "$package" || "$package" == \#* ]] && continue
    wanted+=("$package")
  done <"$here/deps/$set.txt"
done

missing=()
for package in "${wanted[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    [[ " ${missing[*]} " == *" $package "* ]] || missing+=("$package")
  fi
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

sudo=()
if [[ "$(id -u)" -ne 0 ]]; then
  if ! command -v sudo >/dev/null 2>&1; then
    echo "otboy: missing packages; as root run: apt-get install --no-install-recommends ${missing[*]}" >&2
    exit 1
  fi
  sudo=(sudo)
fi
echo "Installing: ${missing[*]}" >&2
apt_options=(-o DPkg::Lock::Timeout=300 -o Acquire::Retries=3)
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get "${apt_options[@]}" update -qq
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get "${apt_options[@]}" install -y -qq \
  --no-install-recommends "${missing[@]}"
