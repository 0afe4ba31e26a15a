#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Prints every #include "..." in src/ that reaches a room its own room may not include
# (scripts/rooms.txt) and fails when there is one. Rooms the table does not know fail too.
set -euo pipefail
cd "$(dirname "$0")/.."

declare -A allowed=()
rooms=()
while read -r room below; do
  [[ -z "$room" || "$room" == \#* ]] && continue
  rooms+=("$room")
  allowed[$room]=" $room $below "
done <scripts/rooms.txt

# The longest room that starts the path (relative to src/), or nothing.
room_of() {
  local path=$1 best="" room
  for room in "${rooms[@]}"; do
    if [[ "$path" == "$room/"* && ${#room} -gt ${#best} ]]; then best=$room; fi
  done
  printf '%s' "$best"
}

status=0
while IFS= read -r file; do
  from=$(room_of "${file#src/}")
  if [[ -z "$from" ]]; then
    echo "$file: in no room of scripts/rooms.txt" >&2
    status=1
    continue
  fi
  while IFS=: read -r line header; do
    to=$(room_of "$header")
    [[ -z "$to" ]] && continue
    if [[ "${allowed[$from]}" != *" $to "* ]]; then
      echo "$file:$line: $from includes $to (\"$header\")" >&2
      status=1
    fi
  done < <(awk '/^[[:space:]]*#[[:space:]]*include[[:space:]]*"/ {
      header = $0; sub(/^[^"]*"/, "", header); sub(/".*/, "", header); print FNR ":" header }' "$file")
done < <(git ls-files -- 'src/*.cpp' 'src/*.h')
exit "$status"
