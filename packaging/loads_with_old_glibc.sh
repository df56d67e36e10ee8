#!/usr/bin/env bash
# Loads Linux libraries with Debian 11's own loader and C library (glibc 2.31) from the sysroot.
# Usage: loads_with_old_glibc.sh SYSROOT LIBRARY...
set -euo pipefail
sysroot=$1
shift
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
clang-14 --sysroot="$sysroot" --gcc-toolchain="$sysroot/usr" -o "$work/load_check" "$(dirname "$0")/load_check.c" -ldl
libraries="$sysroot/lib/x86_64-linux-gnu:$sysroot/usr/lib/x86_64-linux-gnu"
for library in "$@"; do
  "$sysroot/lib64/ld-linux-x86-64.so.2" --library-path "$libraries" "$work/load_check" "$(realpath "$library")"
  echo "loads with Debian 11's glibc 2.31: $(basename "$library")"
done
