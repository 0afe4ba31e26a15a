#!/usr/bin/env bash
# Installs the Debian packages named in scripts/deps/<set>.txt that are missing.
# Usage: install-deps.sh SET...   (sets: build run test, or any other list there)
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
    missing+=("$package")
  fi
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

sudo=()
[[ "$(id -u)" -ne 0 ]] && sudo=(sudo)
echo "Installing: ${missing[*]}"
apt_options=(-o DPkg::Lock::Timeout=300 -o Acquire::Retries=3)
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get "${apt_options[@]}" update -qq
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get "${apt_options[@]}" install -y -qq \
  --no-install-recommends "${missing[@]}"
