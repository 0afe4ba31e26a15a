#!/usr/bin/env bash
# Fails when a C++ file is not formatted as .clang-format says, a shell script
# has a shellcheck warning, or the windows' logic reaches past the platform
# interfaces. Run by the test command; formats nothing itself (clang-format -i
# does that).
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
# The windows' logic, the runtime and the interfaces know no backend: no header of
# platform/qt, platform/linux or platform/win32, nor of Qt, GLib, GStreamer,
# D-Bus or Win32.
mapfile -t logic < <(git ls-files -- 'src/app/*' 'src/main_window/*' 'src/dialup/*' \
  'src/media_window/*' 'src/runtime/*' 'src/platform/*.h' | grep -E '\.(cpp|h)$' |
  grep -vE '^src/platform/[^/]+/')
backend='^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"](platform/(qt|linux|win32)/|Q[A-Za-z]|qt|gst/|glib|gio/|dbus/|windows\.h|winsock)'
if grep -nE "$backend" "${logic[@]}"; then
  echo "check-style: the includes above put a backend into the windows' logic" >&2
  status=1
fi
exit "$status"
