#!/usr/bin/env bash
# The version a build takes (cmake/version.cmake): the commit only where the source folder is
# the top of a git work tree, so that an archive unpacked inside another repository builds as
# the plain version, as one unpacked anywhere else does; a commit tagged with the version is
# the plain version too.
#
# usage: version.sh SOURCE_DIR WORK_DIR
# Exit status 0 when every check passed, 1 when one failed, 77 (skipped) without git.
set -uo pipefail

source=$(realpath "$1")
work=$(realpath -m "$2")
command -v git >/dev/null || { echo "version: skipped; it needs git"; exit 77; }
rm -rf "$work"
mkdir -p "$work" || exit 1
failed=0

# The version the build of the tree in $1 takes.
version_of() {
  rm -rf "$work/out"
  cmake -DBASE_VERSION=1.0.0 -DSOURCE_DIR="$1" -DOUT="$work/out" -P "$source/cmake/version.cmake" &&
    cat "$work/out/version.txt"
}
expect() {  # TREE EXPECTED WHAT
  local got
  got=$(version_of "$1")
  if [ "$got" = "$2" ]; then echo "ok    $3: $got"; else echo "FAIL  $3: $got, not $2"; failed=1; fi
}
commit_all() {
  git -C "$1" add -A && git -C "$1" -c user.name=t -c user.email=t@t.invalid commit -qm "$2"
}

mkdir -p "$work/archive"
echo x >"$work/archive/file"
expect "$work/archive" 1.0.0 "a tree of plain files"

git init -q "$work/outer" && mkdir -p "$work/outer/fdpt-1.0.0" && echo x >"$work/outer/fdpt-1.0.0/file"
commit_all "$work/outer" "a packaging tree holding the unpacked archive"
expect "$work/outer/fdpt-1.0.0" 1.0.0 "an archive unpacked inside another repository"

git init -q "$work/checkout" && echo x >"$work/checkout/file" && commit_all "$work/checkout" one
commit=$(git -C "$work/checkout" rev-parse --short=7 HEAD)
expect "$work/checkout" "1.0.0+g$commit" "the top of a checkout at an untagged commit"
ln -s "$work/checkout" "$work/link"
expect "$work/link" "1.0.0+g$commit" "the same checkout through a symbolic link"
git -C "$work/checkout" tag v1.0.0
expect "$work/checkout" 1.0.0 "a commit tagged v1.0.0"

rm -rf "$work"
exit $failed
