#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# After the nights: the package, the image's link and the cases' disks, recordings
# and pictures go; each case's text logs and journal stay for reading, and the
# image stays in its cache for the next run.
# Usage: cleanup.sh GUEST_DIR
set -euo pipefail
guest=${1:?GUEST_DIR}
rm -f "$guest/otboy.deb" "$guest/image"
[[ -d $guest/runs ]] || exit 0
find "$guest/runs" \( -name 'disk.*' -o -name 'sink.raw' -o -name 'shot-*.xwd' -o -name '*.deb' \
  -o -name 'alarm.wav' \) -delete
find "$guest/runs" -depth -type d -name journal -exec rm -rf {} +
du -sh "$guest/runs" "$guest/images" 2>/dev/null || true
