#!/usr/bin/env bash
# Puts the kernel the VM test boots at DIR/kernel/vmlinuz, unless it is there already: the
# distribution's own, from the kernel package that Debian's linux-image-amd64 depends on,
# downloaded with apt-get and never installed. Only the kernel image is unpacked from it: the
# guest needs no module (/dev/mem, the serial port and the initramfs are built in).
# usage: fetch_kernel.sh DIR
set -euo pipefail
dir=$(realpath -m "$1")/kernel
if [ -s "$dir/vmlinuz" ]; then
  echo "vm kernel: $(cat "$dir/package" 2>/dev/null || echo "$dir/vmlinuz"), cached"
  exit 0
fi

kernelPackage() {
  apt-cache depends linux-image-amd64 2>/dev/null | awk '$1 == "Depends:" && $2 ~ /^linux-image-/ {print $2; exit}'
}
package=$(kernelPackage)
if [ -z "$package" ]; then
  apt-get update -qq
  package=$(kernelPackage)
fi
[ -n "$package" ] || { echo "fetch_kernel.sh: no package linux-image-amd64 depends on" >&2; exit 1; }

download=$(mktemp -d)
trap 'rm -rf "$download"' EXIT
# Downloaded as root into a folder of root's: apt's own download user could not write there.
(cd "$download" && apt-get download -qq -o APT::Sandbox::User=root "$package")
deb=$(ls "$download"/*.deb)
dpkg-deb --fsys-tarfile "$deb" | tar -x -C "$download" --wildcards './boot/vmlinuz-*'
mkdir -p "$dir"
cp "$download"/boot/vmlinuz-* "$dir/vmlinuz.part"
mv "$dir/vmlinuz.part" "$dir/vmlinuz"
echo "$package" >"$dir/package"
echo "vm kernel: $package, fetched into $dir"
