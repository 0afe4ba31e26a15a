#!/usr/bin/env bash
# Fails when a C++ file is not formatted as .clang-format says or a shell script
# has a shellcheck warning. Run by the test command; formats nothing itself
# (clang-format -i does that).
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
exit "$status"
