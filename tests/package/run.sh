#!/usr/bin/env bash
# The Debian package as a user gets it: a Release build of the source with the tests off,
# `cpack -G DEB`, the package's control fields and contents, lintian, then `apt-get install`
# of the file, the installed program, man page and completion, and `apt-get remove`, after
# which nothing of the package may be left. `cmake --install` of the same build is checked
# on the way.
#
# usage: run.sh SOURCE_DIR WORK_DIR
# Exit status 0 when every check passed, 1 when one failed, 77 (skipped) without
# FDPT_PACKAGE_TEST=1 or when something it needs is missing (root, above all, to install),
# unless FDPT_PACKAGE_REQUIRED is set.
set -uo pipefail

# It changes the machine it runs on, so it runs only when asked.
if [ "${FDPT_PACKAGE_TEST:-}" != 1 ]; then
  echo "package: skipped; it installs the package into this machine and removes it again, so it runs only with FDPT_PACKAGE_TEST=1 (set by .ci/run)"
  exit 77
fi

source=$(realpath "$1")
work=$(realpath -m "$2")
build=$work/build
mkdir -p "$work" || exit 1

# --- What it needs -------------------------------------------------------------------------
needs=()
[ "$(id -u)" -eq 0 ] || needs+=("root: it installs the package and removes it again")
packages=()
for need in apt-get:apt dpkg-deb:dpkg dpkg-shlibdeps:dpkg-dev lintian:lintian man:man-db \
  readelf:binutils flock:util-linux gzip:gzip; do
  command -v "${need%%:*}" >/dev/null || packages+=("${need#*:}")
done
[ -r /usr/share/bash-completion/bash_completion ] || packages+=(bash-completion)
[ ${#packages[@]} -eq 0 ] || needs+=("apt-get install ${packages[*]}")
skip() {
  # Where the test must run (.ci/run sets FDPT_PACKAGE_REQUIRED), what it lacks is a failure.
  if [ -n "${FDPT_PACKAGE_REQUIRED:-}" ]; then
    echo "package: FAILED: cannot run; it needs: $*"
    exit 1
  fi
  echo "package: skipped; it needs: $*"
  exit 77
}
[ ${#needs[@]} -eq 0 ] || skip "$(IFS=';'; echo "${needs[*]}")"

failures=0
fail() { echo "package: FAILED: $*"; failures=$((failures + 1)); }
# A step whose failure leaves nothing to check after it: its output, then the end.
run() {
  local log=$work/step.log
  if ! "$@" >"$log" 2>&1; then
    cat "$log"
    echo "package: FAILED: $*"
    exit 1
  fi
}

# --- The package ---------------------------------------------------------------------------
rm -f "$build"/fdpt_*.deb
run cmake -S "$source" -B "$build" -DCMAKE_BUILD_TYPE=Release -DFDPT_TESTS=OFF
run cmake --build "$build" -j4
(cd "$build" && run cpack -G DEB) || exit 1
debs=("$build"/fdpt_*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || { echo "package: FAILED: cpack made no single fdpt_*.deb"; exit 1; }
deb=${debs[0]}
echo "package: built $(basename "$deb")"

# One version: the project's, and when the commit built is not tagged with it, +g and the
# commit; the program, the file name, the control file, the man page and the changelog agree.
base=$(sed -n 's/^project(fdpt VERSION \([0-9.]*\).*/\1/p' "$source/CMakeLists.txt")
version=$("$build/fdpt" --version | sed -n 's/^fdpt //p')
expected=$base
if git -C "$source" rev-parse HEAD >/dev/null 2>&1 &&
  ! git -C "$source" tag --points-at HEAD | grep -qx "v\?$base"; then
  expected=$base+g$(git -C "$source" rev-parse --short=7 HEAD)
fi
[ "$version" = "$expected" ] || fail "fdpt --version says '$version', not $expected"
[ "$(basename "$deb")" = "fdpt_${expected}_$(dpkg --print-architecture).deb" ] ||
  fail "$(basename "$deb") is not named fdpt_${expected}_ARCH.deb"
grep -q "fdpt_$base" "$source/README.md" || fail "README.md does not name the package fdpt_$base..."

field() { dpkg-deb -f "$deb" "$1"; }
echo "--- dpkg-deb -I"
dpkg-deb -I "$deb" | sed -n '/Package:/,$p'
[ "$(field Package)" = fdpt ] || fail "Package: $(field Package)"
[ "$(field Version)" = "$expected" ] || fail "Version: $(field Version), not $expected"
[ "$(field Section)" = utils ] || fail "Section: $(field Section), not utils"
[ "$(field Description | wc -l)" -gt 3 ] || fail "Description has no text for apt show beyond its first line"

echo "--- dpkg-deb -c"
dpkg-deb -c "$deb"
files=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $1, $2, $6}' | sort)
wanted="-rw-r--r-- root/root ./usr/share/bash-completion/completions/fdpt
-rw-r--r-- root/root ./usr/share/doc/fdpt/changelog.gz
-rw-r--r-- root/root ./usr/share/doc/fdpt/copyright
-rw-r--r-- root/root ./usr/share/man/man1/fdpt.1.gz
-rw-r--r-- root/root ./usr/share/zsh/vendor-completions/_fdpt
-rwxr-xr-x root/root ./usr/bin/fdpt"
[ "$files" = "$(sort <<<"$wanted")" ] || fail "the package holds, with modes and owners:
$files
and not:
$wanted"
contents=$work/contents
rm -rf "$contents" && mkdir -p "$contents" && dpkg-deb -x "$deb" "$contents" || exit 1
zcat "$contents/usr/share/man/man1/fdpt.1.gz" | grep -q "^\.TH FDPT 1 \"[^\"]*\" \"fdpt $expected\"" ||
  fail "the man page's header does not say fdpt $expected"
zcat "$contents/usr/share/doc/fdpt/changelog.gz" | head -1 | grep -qF "fdpt ($expected)" ||
  fail "the changelog's newest entry is not $expected"

# Depends: the package of each shared library the program needs.
depends=$(field Depends)
for library in $(readelf -d "$contents/usr/bin/fdpt" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'); do
  path=$(ldconfig -p | awk -v lib="$library" '$1 == lib {print $NF; exit}')
  owner=
  for candidate in "$path" "$(realpath "$path" 2>/dev/null)" "/usr$path" "${path#/usr}"; do
    owner=$(dpkg -S "$candidate" 2>/dev/null | head -1 | cut -d: -f1) && [ -n "$owner" ] && break
  done
  if [ -z "$owner" ]; then
    fail "no package found for $library ($path), which fdpt needs"
  elif ! grep -qE "(^|, )$owner( |,|$)" <<<"$depends"; then
    fail "fdpt needs $library of $owner, but Depends is: $depends"
  fi
done

# lintian: no error; each warning it gives is explained in the README.
echo "--- lintian"
lintian "$deb" 2>&1 | grep -v 'running with root privileges' | tee "$work/lintian.log"
grep -q '^E: ' "$work/lintian.log" && fail "lintian reports errors"
for tag in $(sed -n 's/^W: [^:]*: \([^ ]*\).*/\1/p' "$work/lintian.log" | sort -u); do
  grep -qF "$tag" "$source/README.md" || fail "lintian's warning $tag is not explained in README.md"
done

# cmake --install of the same build, to a prefix of its own.
prefix=$work/prefix
rm -rf "$prefix"
run cmake --install "$build" --strip --prefix "$prefix"
for file in bin/fdpt share/man/man1/fdpt.1.gz share/bash-completion/completions/fdpt \
  share/zsh/site-functions/_fdpt share/doc/fdpt/copyright share/doc/fdpt/changelog.gz; do
  [ -f "$prefix/$file" ] || fail "cmake --install put no $file under the prefix"
done

# --- Installed, then removed ---------------------------------------------------------------
# One run at a time on this machine, since the package is the machine's.
exec 9>/var/lock/fdpt-package-test.lock && flock 9 || exit 1
if dpkg-query -W -f='${db:Status-Status}' fdpt 2>/dev/null | grep -qv not-installed; then
  skip "a machine without the fdpt package, which this test installs and removes (apt-get remove fdpt)"
fi
paths=$(dpkg-deb -c "$deb" | awk '{print substr($6, 2)}' | sed 's:/$::' | grep -v '^$')
new=()
for path in $paths; do [ -e "$path" ] || new+=("$path"); done
apt() { DEBIAN_FRONTEND=noninteractive apt-get -y -q -o DPkg::Lock::Timeout=120 "$@"; }
installed=
trap '[ -z "$installed" ] || apt remove fdpt >/dev/null 2>&1' EXIT

echo "--- apt-get install $deb"
installed=1
run apt install "$deb"
cat "$work/step.log"
[ "$(dpkg-query -W -f='${Version}' fdpt)" = "$expected" ] || fail "dpkg-query: fdpt $(dpkg-query -W -f='${Version}' fdpt) installed"
echo "\$ apt show fdpt"
apt-cache show fdpt >"$work/show.txt" 2>&1
cat "$work/show.txt"
grep -q "^ fdpt shows the table" "$work/show.txt" || fail "apt show fdpt has no description beyond its summary"
echo "\$ dpkg -L fdpt"
dpkg -L fdpt
echo "\$ fdpt --version"
/usr/bin/fdpt --version
[ "$(/usr/bin/fdpt --version)" = "fdpt $expected" ] || fail "the installed fdpt --version"
echo "\$ man -w fdpt"
man -w fdpt
[ "$(man -w fdpt)" = /usr/share/man/man1/fdpt.1.gz ] || fail "man -w fdpt"
MANWIDTH=80 MANPAGER=cat man fdpt 2>/dev/null | grep -q "fdpt $expected" || fail "man fdpt does not show fdpt $expected"
echo "\$ fdpt --list | head -3"
/usr/bin/fdpt --list >"$work/installed.list"
status=$?
head -3 "$work/installed.list"
[ $status -eq 0 ] || fail "the installed fdpt --list ends with status $status"
"$build/fdpt" --list | cmp -s - "$work/installed.list" || fail "the installed fdpt --list differs from the built one's"
# The completion where bash-completion looks for it, loaded as an interactive shell loads it.
loaded=$(bash --norc --noprofile -c '. /usr/share/bash-completion/bash_completion &&
  __load_completion fdpt && complete -p fdpt' 2>&1)
[ "$loaded" = "complete -F _fdpt fdpt" ] || fail "bash-completion does not load the completion: $loaded"
if command -v zsh >/dev/null; then
  loaded=$(zsh -f -c 'autoload -U compinit && compinit -u -D && print -r -- $_comps[fdpt]' 2>&1)
  [ "$loaded" = _fdpt ] || fail "zsh's compinit does not find the completion: $loaded"
fi

echo "--- apt-get remove fdpt"
run apt remove fdpt
cat "$work/step.log"
installed=
status=$(dpkg-query -W -f='${db:Status-Status}' fdpt 2>/dev/null)
[ -z "$status" ] || [ "$status" = not-installed ] || fail "after apt-get remove, dpkg has fdpt as $status"
for path in "${new[@]}"; do [ ! -e "$path" ] || fail "$path is left after apt-get remove"; done
echo "package: removed; none of the ${#new[@]} paths it added is left"

[ $failures -eq 0 ] || exit 1
echo "package: passed"
