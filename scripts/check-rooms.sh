#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Prints every #include in src/ that leaves what its room may include and fails when there is
# one. An include in quotes is looked for beside its file first, then under src/, as the
# compiler does; one in angle brackets under src/, then among the system's headers. A header
# of src/ must be in the includer's own room or one scripts/rooms.txt lets it include; a
# system header beyond the C and C++ standard libraries only in the backend folders
# scripts/backend_headers.txt names for it. Rooms the table does not know fail too.
#   scripts/check-rooms.sh [DIR]   checks DIR/src against DIR/scripts/ (the checkout by default)
set -euo pipefail
root=${1:-"$(dirname "$0")/.."}
cd "$root"

declare -A allowed=()
rooms=()
while read -r room below; do
  [[ -z "$room" || "$room" == \#* ]] && continue
  rooms+=("$room")
  allowed[$room]=" $room $below "
done <scripts/rooms.txt

# backend folder -> its headers' patterns
declare -A backendHeaders=()
while read -r folder patterns; do
  [[ -z "$folder" || "$folder" == \#* ]] && continue
  backendHeaders[$folder]=$patterns
done <scripts/backend_headers.txt

standard=" algorithm any array atomic barrier bit bitset charconv chrono codecvt compare complex
  concepts condition_variable coroutine deque exception execution filesystem format forward_list
  fstream functional future initializer_list iomanip ios iosfwd iostream istream iterator latch
  limits list locale map memory memory_resource mutex new numbers numeric optional ostream queue
  random ranges ratio regex scoped_allocator semaphore set shared_mutex source_location span
  sstream stack stdexcept stop_token streambuf string string_view syncstream system_error thread
  tuple type_traits typeindex typeinfo unordered_map unordered_set utility valarray variant
  vector version cassert cctype cerrno cfenv cfloat cinttypes climits clocale cmath csetjmp
  csignal cstdarg cstddef cstdint cstdio cstdlib cstring ctime cuchar cwchar cwctype assert.h
  ctype.h errno.h float.h inttypes.h limits.h locale.h math.h setjmp.h signal.h stdarg.h
  stdbool.h stddef.h stdint.h stdio.h stdlib.h string.h time.h uchar.h wchar.h wctype.h "
standard=${standard//$'\n'/ }

# The functions answer in `answer` (no subshells: this runs for every include).
# The longest room that starts the path (relative to src/), or nothing.
room_of() {
  local room
  answer=""
  for room in "${rooms[@]}"; do
    if [[ "$1" == "$room/"* && ${#room} -gt ${#answer} ]]; then answer=$room; fi
  done
}

# The path with its "." and ".." steps taken; "" when it climbs above its start.
normalized() {
  local IFS=/ part
  local -a parts=() kept=()
  answer=""
  read -r -a parts <<<"$1"
  for part in "${parts[@]}"; do
    case "$part" in
      "" | .) ;;
      ..)
        ((${#kept[@]} > 0)) || return 0
        unset 'kept[${#kept[@]}-1]'
        ;;
      *) kept+=("$part") ;;
    esac
  done
  answer="${kept[*]}"
}

# The backend folders whose lists hold the system header, space-separated.
backends_of() {
  local folder pattern
  answer=""
  for folder in "${!backendHeaders[@]}"; do
    for pattern in ${backendHeaders[$folder]}; do
      # shellcheck disable=SC2053 # the pattern is meant to match as a pattern
      if [[ "$1" == $pattern ]]; then
        answer+=" $folder"
        break
      fi
    done
  done
  answer=${answer# }
}

status=0
fail() {
  echo "$1" >&2
  status=1
}

mapfile -t files < <(find src -type f \( -name '*.cpp' -o -name '*.h' \) | LC_ALL=C sort)
for file in "${files[@]}"; do
  room_of "${file#src/}"
  [[ -n "$answer" ]] || fail "$file: in no room of scripts/rooms.txt"
done

# Every include of every file, one a line: file, line, form (" < or ? for unreadable), header.
while IFS=$'\t' read -r file line form header; do
  path=${file#src/}
  room_of "$path"
  from=$answer
  [[ -z "$from" ]] && continue
  where="$file:$line"
  if [[ "$form" == "?" ]]; then
    fail "$where: an include this check cannot read ($header)"
    continue
  fi
  # A header of src/, as the compiler finds it.
  target=""
  if [[ "$form" == '"' ]]; then
    normalized "${path%/*}/$header"
    if [[ -n "$answer" && -f "src/$answer" ]]; then target=$answer; fi
  fi
  if [[ -z "$target" && -f "src/$header" ]]; then
    normalized "$header"
    target=$answer
  fi
  if [[ -n "$target" ]]; then
    room_of "$target"
    to=$answer
    if [[ -z "$to" ]]; then
      fail "$where: $from includes src/$target, in no room of scripts/rooms.txt"
    elif [[ "${allowed[$from]}" != *" $to "* ]]; then
      fail "$where: $from includes $to ($form$header)"
    fi
    continue
  fi
  if [[ "$header" == ../* || "$header" == */../* ]]; then
    fail "$where: \"$header\" leads out of src/ or to no file"
    continue
  fi
  # Made by the build beside the file (Qt's moc).
  [[ "$form" == '"' && "$header" == *.moc ]] && continue
  [[ "$standard" == *" $header "* ]] && continue
  backends_of "$header"
  owners=$answer
  if [[ -z "$owners" ]]; then
    fail "$where: $header is no header of src/, of the standard library, or of a backend in scripts/backend_headers.txt"
    continue
  fi
  ok=0
  for owner in $owners; do
    [[ "$path" == "$owner/"* ]] && ok=1
  done
  ((ok)) || fail "$where: $from includes $header, a header of $owners alone"
done < <(awk '
    /^[[:space:]]*#[[:space:]]*include/ {
      text = $0
      sub(/^[[:space:]]*#[[:space:]]*include[[:space:]]*/, "", text)
      if (text ~ /^"[^"]+"/) { sub(/^"/, "", text); sub(/".*/, "", text); form = "\"" }
      else if (text ~ /^<[^>]+>/) { sub(/^</, "", text); sub(/>.*/, "", text); form = "<" }
      else form = "?"
      print FILENAME "\t" FNR "\t" form "\t" text
    }' "${files[@]}")
exit "$status"
