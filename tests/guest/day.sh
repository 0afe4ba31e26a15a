#!/bin/bash
# SPDX-License-Identifier: MIT
# The second user's session on tty3: a program of theirs that must not be cut
# short holds a lock that blocks the shutdown.
echo "day: session $XDG_SESSION_ID"
exec systemd-inhibit --what=shutdown --mode=block --who="Запись диска" \
  --why="Идёт запись диска" sleep infinity
