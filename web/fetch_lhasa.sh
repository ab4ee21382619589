#!/bin/sh
# The LHA library's source as Debian ships it, for the browser build, which compiles it with
# emscripten: `web/fetch_lhasa.sh DIR` leaves it unpacked in DIR/lhasa-VERSION. Uses apt-get
# source; where the system has no deb-src entry, one for its own Debian suites is added first.
set -eu
dir=$1
mkdir -p "$dir"
cd "$dir"
for found in lhasa-*/lib/public/lha_decoder.h; do
  [ -e "$found" ] && exit 0
done
if ! apt-get source --download-only -qq lhasa >/dev/null 2>&1; then
  sources=/etc/apt/sources.list.d/debian.sources
  if [ ! -e "$sources" ]; then
    echo "fetch_lhasa.sh: no deb-src entry, and no $sources to make one from" >&2
    exit 1
  fi
  echo "fetch_lhasa.sh: adding deb-src entries for the suites of $sources" >&2
  sed 's/^Types: deb$/Types: deb-src/' "$sources" >/etc/apt/sources.list.d/debian-src.sources
  apt-get update -qq
  apt-get source --download-only -qq lhasa >/dev/null
fi
dpkg-source --no-check -x lhasa_*.dsc >/dev/null  # apt-get has checked its hashes against the signed release
