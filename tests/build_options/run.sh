#!/usr/bin/env bash
# A build with the tests off registers none: configured so from the start, or reconfigured so
# over a tree that had them, where the test programs left from before must not run again
# against a newer program. Configuring that way prints no CMake warning.
#
# usage: run.sh SOURCE_DIR WORK_DIR
set -uo pipefail

source=$(realpath "$1")
work=$(realpath -m "$2")
rm -rf "$work"
mkdir -p "$work" || exit 1
failed=0

fail() {
  echo "FAIL  $1"
  failed=1
}

# Configures $1 with the further arguments; fails the check on a warning.
configure() {
  local tree=$1
  shift
  local log
  log=$(cmake -S "$source" -B "$tree" "$@" 2>&1) || {
    echo "$log"
    fail "configuring $tree $*"
    return
  }
  if grep -q "CMake Warning" <<<"$log"; then
    echo "$log"
    fail "configuring $tree $* warns"
  fi
}

# The number of tests ctest finds in $1.
registered() { ctest --test-dir "$1" -N 2>/dev/null | sed -n 's/^Total Tests: //p'; }

configure "$work/off" -DFDPT_TESTS=OFF
[ "$(registered "$work/off")" = 0 ] || fail "a tree configured with FDPT_TESTS=OFF registers $(registered "$work/off") tests"

configure "$work/reconfigured"
[ "$(registered "$work/reconfigured")" != 0 ] || fail "a tree with the tests on registers none"
configure "$work/reconfigured" -DFDPT_TESTS=OFF
[ "$(registered "$work/reconfigured")" = 0 ] ||
  fail "a tree reconfigured with FDPT_TESTS=OFF still registers $(registered "$work/reconfigured") tests"

[ $failed -eq 0 ] && echo "ok    a build with the tests off registers none"
rm -rf "$work"
exit $failed
