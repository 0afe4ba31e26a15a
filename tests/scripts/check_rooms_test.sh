#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Plants one include at a time into a copy of src/ and sees scripts/check-rooms.sh refuse each
# that leaves its room's allowed set, in whatever form it is written, and pass the others.
#   tests/scripts/check_rooms_test.sh [CHECKOUT]
set -euo pipefail
checkout=$(cd "${1:-"$(dirname "$0")/../.."}" && pwd)
copy=$(mktemp -d)
trap 'rm -rf "$copy"' EXIT
(cd "$checkout" && git ls-files -z -- src | xargs -0 cp --parents -t "$copy")
mkdir -p "$copy/scripts"
cp "$checkout"/scripts/{check-rooms.sh,rooms.txt,backend_headers.txt} "$copy/scripts/"

failures=0
if ! out=$(bash "$copy/scripts/check-rooms.sh" "$copy" 2>&1); then
  echo "FAIL: the checkout as it is was refused:" >&2
  echo "$out" >&2
  exit 1
fi

# verdict  file (under src/)  the include planted at its end
cases=(
  "refused windows_shared/center_on_screen.cpp #include <app/program.h>"
  "refused windows_shared/center_on_screen.cpp #include \"../app/program.h\""
  "refused windows_shared/center_on_screen.cpp #  include   \"app/program.h\"  // a note"
  "refused windows_shared/center_on_screen.cpp #include \"./../main_window/form1.h\""
  "refused dialup/hang_up.cpp #include \"../../tests/doubles/fake_services.h\""
  "refused runtime/trail.cpp #include <platform/qt/widgets.h>"
  "refused platform/linux/nm_dialup.cpp #include \"../qt/widgets.h\""
  "refused main_window/form1.cpp #include <Windows.h>"
  "refused main_window/form1.cpp #include \"windows.h\""
  "refused platform/qt/qt_window.cpp #include <windows.h>"
  "refused platform/linux/nm_dialup.cpp #include <ras.h>"
  "refused app/main.cpp #include <mmsystem.h>"
  "refused runtime/trail.cpp #include <X11/Xlib.h>"
  "refused media_window/formnew.cpp #include <xcb/xcb.h>"
  "refused dialup/hang_up.cpp #include <systemd/sd-bus.h>"
  "refused windows_shared/center_on_screen.cpp #include <QString>"
  "refused platform/win32/ras_dialup.cpp #include <QString>"
  "refused platform/qt/qt_window.cpp #include <gst/gst.h>"
  "refused platform/win32/toolkit/win32_window.cpp #include <gio/gio.h>"
  "refused main_window/form1.cpp #include <unistd.h>"
  "refused runtime/trail.cpp #include <somewhere/unknown.h>"
  "refused runtime/trail.cpp #include OTBOY_HEADER"
  "passed platform/win32/ras_dialup.cpp #include <ras.h>"
  "passed platform/win32/toolkit/win32_window.cpp #include <Windows.h>"
  "passed platform/win32/toolkit/win32_window.cpp #include \"../text.h\""
  "passed platform/linux/nm_dialup.cpp #include <X11/Xlib.h>"
  "passed platform/linux/nm_dialup.cpp #include <systemd/sd-bus.h>"
  "passed platform/qt/qt_window.cpp #include <xcb/xcb.h>"
  "passed main_window/form1.cpp #include <vector>"
  "passed main_window/form1.cpp #include \"../runtime/trail.h\""
  "passed app/main.cpp #include <main_window/form1.h>"
  "passed windows_shared/center_on_screen.cpp // #include <app/program.h>"
)
for entry in "${cases[@]}"; do
  read -r verdict file include <<<"$entry"
  target="$copy/src/$file"
  [[ -f "$target" ]] || { echo "FAIL: no file src/$file to plant into" >&2; exit 1; }
  cp "$target" "$copy/planted.bak"
  printf '%s\n' "$include" >>"$target"
  line=$(wc -l <"$target")
  if out=$(bash "$copy/scripts/check-rooms.sh" "$copy" 2>&1); then got=passed; else got=refused; fi
  cp "$copy/planted.bak" "$target"
  if [[ "$got" != "$verdict" ]]; then
    echo "FAIL: $include in src/$file: $got, not $verdict" >&2
    [[ -n "$out" ]] && echo "$out" >&2
    failures=$((failures + 1))
  elif [[ "$got" == refused && "$out" != *"src/$file:$line:"* ]]; then
    echo "FAIL: $include in src/$file: refused without naming src/$file:$line: $out" >&2
    failures=$((failures + 1))
  fi
done
echo "${#cases[@]} planted includes, $failures judged wrongly"
((failures == 0))
