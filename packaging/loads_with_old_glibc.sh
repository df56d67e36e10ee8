#!/usr/bin/env bash
# Loads Linux libraries, and runs glimra-sim's help, with Debian 11's own loader and C library
# (glibc 2.31) from the sysroot.
# Usage: loads_with_old_glibc.sh SYSROOT BINARY...
set -euo pipefail
sysroot=$1
shift
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
clang-14 --sysroot="$sysroot" --gcc-toolchain="$sysroot/usr" -o "$work/load_check" "$(dirname "$0")/load_check.c" -ldl
libraries="$sysroot/lib/x86_64-linux-gnu:$sysroot/usr/lib/x86_64-linux-gnu"
for binary in "$@"; do
  case "$binary" in
    *.so) "$sysroot/lib64/ld-linux-x86-64.so.2" --library-path "$libraries" "$work/load_check" "$(realpath "$binary")" ;;
    # Every symbol bound at start, so that one missing from the old C library fails here.
    *) LD_BIND_NOW=1 "$sysroot/lib64/ld-linux-x86-64.so.2" --library-path "$libraries" "$binary" help >/dev/null ;;
  esac
  echo "loads with Debian 11's glibc 2.31: $(basename "$binary")"
done
