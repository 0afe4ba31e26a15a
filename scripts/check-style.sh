#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Fails when a C++ file is not formatted as .clang-format says, a shell script
# has a shellcheck warning, or an include leaves what its room may include. Run
# by the test command; formats nothing itself (clang-format -i does that).
set -euo pipefail
cd "$(dirname "$0")/.."

status=0
mapfile -t sources < <(git ls-files -- 'src/*.cpp' 'src/*.h' 'tests/*.cpp' 'tests/*.h' \
  'bench/*.cpp' 'bench/*.h')
if ! clang-format --dry-run --Werror "${sources[@]}"; then
  echo "check-style: format the files above with clang-format -i" >&2
  status=1
fi

mapfile -t scripts < <(git ls-files -- '*.sh' .ci/run)
if ! shellcheck -S warning "${scripts[@]}"; then
  echo "check-style: shellcheck warnings above" >&2
  status=1
fi
# Rooms include only the rooms below them (scripts/rooms.txt names each room and what it may
# include), and a system header only in the backend folders scripts/backend_headers.txt names:
# the windows' logic, the runtime and the interfaces know no backend.
if ! bash scripts/check-rooms.sh; then
  echo "check-style: the includes above leave their rooms (scripts/rooms.txt," \
    "scripts/backend_headers.txt)" >&2
  status=1
fi

# Every source file and script names its licence near the top.
mapfile -t licensed < <(git ls-files -- '*.cpp' '*.h' '*.sh' '*.py' '*.cmake' 'CMakeLists.txt' \
  '*/CMakeLists.txt' .ci/run)
for file in "${licensed[@]}"; do
  [[ -f "$file" ]] || continue
  if ! head -n 3 "$file" | grep -q 'SPDX-License-Identifier: MIT'; then
    echo "$file: no SPDX-License-Identifier: MIT line at the top" >&2
    status=1
  fi
done
exit "$status"
