#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The committed icons must be what tools/make_icons.py draws now: a change to the drawing that
# was not followed by regenerating the files would otherwise ship the old pictures.
# Usage: check_icons_current.sh PYTHON SOURCE_DIR
set -euo pipefail
python=$1
source=$2
work=$(mktemp -d "${TMPDIR:-/tmp}/otboy-icons.XXXXXX")
trap 'rm -rf "$work"' EXIT
"$python" "$source/tools/make_icons.py" "$work"
status=0
while read -r file; do
  name=${file#"$work"/}
  if ! cmp -s "$file" "$source/assets/$name"; then
    echo "FAIL: assets/$name differs from what tools/make_icons.py draws; run it and commit" >&2
    status=1
  fi
done < <(find "$work" -type f | sort)
[[ $status -eq 0 ]] && echo "assets match tools/make_icons.py"
exit $status
