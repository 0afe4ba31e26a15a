#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Prints what a Wine prefix made here depends on: Wine's version and the Wine builds
# installed (a prefix made before 32-bit Wine came cannot run 32-bit programs).
# A prefix whose .otboy-ready holds other text is made anew.
set -euo pipefail
wine --version 2>/dev/null || echo "no wine"
dpkg --print-foreign-architectures 2>/dev/null | sort | tr '\n' ' '
echo
for package in wine64 wine32:i386 libwine libwine:i386; do
  dpkg-query -W -f='${Package}:${Architecture} ${Version} ${Status}\n' "$package" 2>/dev/null |
    grep ' installed$' || true
done
