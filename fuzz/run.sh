#!/usr/bin/env bash
# Builds the fuzz targets with clang (AddressSanitizer and UndefinedBehaviorSanitizer on) and
# runs each for DURATION_SECONDS, all at once, from the checked-in seed corpus fuzz/corpus/,
# which it only reads. Each target's corpus grows in the build tree, BUILD/fuzz-corpus/<target>/,
# replaced after the run by a minimised merge of itself, the seeds and the new inputs; copy
# from there into fuzz/corpus/ what the replay test should keep. Inputs that crashed an earlier
# run and pass now are kept there as regression-* files. Exit status 1 when any target found a
# fault, 2 when the targets cannot be built.
#
# usage: fuzz/run.sh DURATION_SECONDS (the build tree: FDPT_FUZZ_BUILD, default build-fuzz)
set -u
duration=${1:?usage: fuzz/run.sh DURATION_SECONDS}
source_dir=$(cd "$(dirname "$0")/.." && pwd)
build=${FDPT_FUZZ_BUILD:-$source_dir/build-fuzz}
for tool in clang++ cmake; do
  command -v "$tool" >/dev/null ||
    { echo "fuzz/run.sh: needs $tool (apt-get install clang libclang-rt-14-dev cmake)" >&2; exit 2; }
done
# Ninja where it is installed, else make; an existing tree keeps the generator it was made with.
if [ -e "$build/CMakeCache.txt" ]; then
  generator=()
elif command -v ninja >/dev/null; then
  generator=(-G Ninja)
elif command -v make >/dev/null; then
  generator=(-G "Unix Makefiles")
else
  echo "fuzz/run.sh: needs ninja or make (apt-get install ninja-build, or make)" >&2
  exit 2
fi
targets=(prompted_input line_entry key_decoder whole_run lzss lzari lh5 nibble_lz_decoder lha_members
  module_directories lh5_streams bcp nibble_lz_modules recovery_set nested_recovery_sets disk_image)

max_len() {
  case $1 in
    prompted_input) echo 300 ;;
    key_decoder) echo 512 ;;
    lzss | lzari | lh5 | nibble_lz_decoder) echo 4096 ;;
    lha_members | module_directories | lh5_streams | bcp | nibble_lz_modules | recovery_set | nested_recovery_sets)
      echo 20000
      ;;
    *) echo 1200 ;;  # room for a full 255-character line, or a whole dialogue
  esac
}

cmake -S "$source_dir" -B "$build" "${generator[@]}" -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DFDPT_FUZZ=ON -DFDPT_TESTS=OFF >/dev/null || exit 2
cmake --build "$build" -j "$(nproc)" --target "${targets[@]/#/fuzz_}" || exit 2

# The checked-in seeds of a target (an empty folder where it has none).
seeds() {
  if [ -d "$source_dir/fuzz/corpus/$1" ]; then echo "$source_dir/fuzz/corpus/$1"; else echo "$build/fuzz-no-seeds"; fi
}
mkdir -p "$build/fuzz-no-seeds"

options() {
  echo -max_len="$(max_len "$1")" -timeout=10 -rss_limit_mb=2048 -dict="$source_dir/fuzz/$1.dict"
}

for t in "${targets[@]}"; do
  binary=$build/fuzz/fuzz_$t
  corpus=$build/fuzz-corpus/$t
  artifacts=$build/fuzz-artifacts/$t
  work=$build/fuzz-work/$t
  mkdir -p "$corpus" "$artifacts" "$work"
  # A saved fault that no longer fails is fixed: keep it as a regression case.
  for found in "$artifacts"/crash-* "$artifacts"/timeout-* "$artifacts"/oom-* "$artifacts"/leak-*; do
    [ -e "$found" ] || continue
    if "$binary" $(options "$t") "$found" >/dev/null 2>&1; then
      cp "$found" "$corpus/regression-$(basename "$found")" && rm "$found"
    fi
  done
  # shellcheck disable=SC2046
  timeout $((duration + 120)) "$binary" $(options "$t") -max_total_time="$duration" -print_final_stats=1 \
    -artifact_prefix="$artifacts/" "$work" "$corpus" "$(seeds "$t")" >"$build/fuzz-$t.log" 2>&1 &
done
wait

status=0
for t in "${targets[@]}"; do
  binary=$build/fuzz/fuzz_$t
  corpus=$build/fuzz-corpus/$t
  artifacts=$build/fuzz-artifacts/$t
  work=$build/fuzz-work/$t
  minimised=$build/fuzz-minimised/$t
  rm -rf "$minimised" && mkdir -p "$minimised"
  # Edges only, without hit counts, keeps the saved corpus to a few hundred files.
  # shellcheck disable=SC2046
  if "$binary" $(options "$t") -merge=1 -use_counters=0 "$minimised" "$corpus" "$(seeds "$t")" "$work" \
    >"$build/fuzz-$t-merge.log" 2>&1; then
    for kept in "$corpus"/regression-*; do
      [ -e "$kept" ] && rm -f "$minimised/$(sha1sum "$kept" | cut -c1-40)"
    done
    find "$corpus" -maxdepth 1 -type f ! -name 'regression-*' -delete
    cp "$minimised"/* "$corpus"/ 2>/dev/null
    rm -rf "$work" && mkdir -p "$work"
  else
    echo "$t: merge failed, corpus left as it was (see $build/fuzz-$t-merge.log)"
    status=1
  fi
  runs=$(grep -o 'stat::number_of_executed_units: [0-9]*' "$build/fuzz-$t.log" | grep -o '[0-9]*$')
  echo "$t: ${runs:-?} executions, corpus $(find "$corpus" -type f | wc -l) files"
  if compgen -G "$artifacts/*" >/dev/null; then
    echo "$t: FAULT FOUND, inputs in $artifacts (log $build/fuzz-$t.log)"
    status=1
  fi
done
exit $status
