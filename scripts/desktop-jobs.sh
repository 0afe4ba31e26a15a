#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Prints how many end-to-end cases may run side by side here: one per core (a GNOME case
# counts as two, see tests/e2e/CMakeLists.txt), and no more than the free memory holds at
# about 700 MB a desktop. At least one.
set -euo pipefail
cores="$(nproc)"
available_kb="$(awk '/^MemAvailable:/ { print $2 }' /proc/meminfo)"
by_memory=$((available_kb / (700 * 1024)))
jobs=$((cores < by_memory ? cores : by_memory))
echo $((jobs < 1 ? 1 : jobs))
