#!/usr/bin/env bash
# Makes a Debian 11 (bullseye) sysroot for the Linux library: linked against it, the library needs
# no glibc newer than 2.31, so it loads on Debian 11, Ubuntu 20.04 and the Steam Runtime.
# Usage: bullseye_sysroot.sh <dir>   (idempotent: a finished sysroot is left as it is)
# No root needed: the packages are downloaded with a private apt state and unpacked with dpkg -x.
set -euo pipefail
sysroot=$1
[ -f "$sysroot/.complete" ] && exit 0
packages=(libc6 libc6-dev linux-libc-dev libgcc-s1 libgcc-10-dev libstdc++-10-dev libcrypt1 libcrypt-dev)
state="$sysroot.apt"
rm -rf "$sysroot" "$state"
mkdir -p "$state/lists/partial" "$state/archives/partial" "$state/debs" "$sysroot"
# The host's sources name the mirror; the host's installed versions must not interfere.
echo "deb [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://deb.debian.org/debian bullseye main" >"$state/sources.list"
apt_options=(-o Dir::Etc::SourceList="$state/sources.list" -o Dir::Etc::SourceParts=/dev/null
  -o Dir::State::Lists="$state/lists" -o Dir::State::status=/dev/null -o Dir::Cache="$state"
  -o Debug::NoLocking=1 -o APT::Architecture=amd64 -o APT::Sandbox::User="$(id -un)")
apt-get "${apt_options[@]}" update -q >&2
(cd "$state/debs" && apt-get "${apt_options[@]}" download "${packages[@]}" >&2)
for deb in "$state/debs"/*.deb; do
  dpkg -x "$deb" "$sysroot"
done
# The linker resolves absolute symlinks against the host; inside a sysroot they must be relative.
find "$sysroot" -type l -lname '/*' | while read -r link; do
  target=$(readlink "$link")
  ln -sfn "$(realpath -m --relative-to="$(dirname "$link")" "$sysroot$target")" "$link"
done
rm -rf "$state"
touch "$sysroot/.complete"
