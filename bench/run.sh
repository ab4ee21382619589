#!/usr/bin/env bash
# Builds the benchmarks in a Release tree of their own, runs them, and prints every figure next
# to its peer from the same run, the ratio, and whether each goal is met.
#   bench/run.sh [extra benchmark options...]
# BENCH_BUILD_DIR (default build-bench in the source tree) and BENCH_REPETITIONS (default 5;
# each figure is the median) change how it runs; FDPT_BENCH_BINARY names another build of the
# program for the whole-run figures (time and memory), to weigh a change of build options.
set -euo pipefail

source_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build_dir=${BENCH_BUILD_DIR:-$source_dir/build-bench}
repetitions=${BENCH_REPETITIONS:-5}

command -v python3 >/dev/null || { echo "run.sh: python3 is needed to read the results" >&2; exit 1; }

generator=()
command -v ninja >/dev/null && generator=(-G Ninja)
if [[ ! -f $build_dir/CMakeCache.txt ]]; then
  cmake -S "$source_dir" -B "$build_dir" "${generator[@]}" -DCMAKE_BUILD_TYPE=Release \
    -DFDPT_BENCHMARKS=ON -DFDPT_TESTS=OFF >/dev/null
else
  cmake -S "$source_dir" -B "$build_dir" -DCMAKE_BUILD_TYPE=Release -DFDPT_BENCHMARKS=ON \
    -DFDPT_TESTS=OFF >/dev/null
fi
cmake --build "$build_dir" --target fdpt fdpt_bench fdpt_peak_rss >/dev/null

# The scripted AT dialogue the whole-run benchmark plays: machine, drive, current type, then
# Enter at the dump's pause and after each of the 14 entries.
answers=$source_dir/bench/at_answers.txt

results=$build_dir/bench.json
# The benchmarks' collection of BIOS files is left here for the folder run's peak memory below.
export FDPT_BENCH_COLLECTION=$(mktemp -d /tmp/fdpt-collection-XXXXXX)
# And the folder of files that each decode 60 MiB.
export FDPT_BENCH_HEAVY=$(mktemp -d /tmp/fdpt-heavy-XXXXXX)
trap 'rm -rf "$FDPT_BENCH_COLLECTION" "$FDPT_BENCH_HEAVY"' EXIT
echo "Running the benchmarks ($repetitions repetitions each, interleaved; medians shown)..." >&2
"$build_dir/fdpt_bench" --benchmark_repetitions="$repetitions" \
  --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true \
  --benchmark_out="$results" --benchmark_out_format=json "$@" >"$build_dir/bench.log" 2>&1 ||
  { cat "$build_dir/bench.log" >&2; exit 1; }

# Peak resident memory of the same run, the highest of a few, and of /bin/true for the floor
# of the method.
peak() { local top=0 kib; for _ in 1 2 3 4 5; do kib=$("$build_dir/fdpt_peak_rss" "$answers" "$@"); ((kib > top)) && top=$kib; done; echo "$top"; }
program=${FDPT_BENCH_BINARY:-$build_dir/fdpt}
fdpt_kib=$(peak "$program" --machine at)
true_kib=$(peak /bin/true)
collection_kib=0
[[ -n $(ls -A "$FDPT_BENCH_COLLECTION") ]] && collection_kib=$(peak "$program" --list --json "$FDPT_BENCH_COLLECTION")
heavy_kib=0
[[ -n $(ls -A "$FDPT_BENCH_HEAVY") ]] && heavy_kib=$(peak "$program" --list --json "$FDPT_BENCH_HEAVY")

# Folders nested 190 and 1900 deep (near the path-length limit), a 512-byte file in each: the
# walk's memory grows with the names it holds, not with the square of the depth.
deep=$(mktemp -d /tmp/fdpt-deep-XXXXXX)
trap 'rm -rf "$FDPT_BENCH_COLLECTION" "$FDPT_BENCH_HEAVY" "$deep"' EXIT
# Each level made from the one above, so that no path is walked from the root.
nest() {
  python3 -c 'import os, sys
os.makedirs(sys.argv[1])
os.chdir(sys.argv[1])
for _ in range(int(sys.argv[2])):
    open("a.rom", "wb").write(bytes(512))
    os.mkdir("m")
    os.chdir("m")' "$1" "$2"
}
nest "$deep/shallow" 190
nest "$deep/deep" 1900
shallow_kib=$(peak "$program" --list --summary "$deep/shallow")
deep_kib=$(peak "$program" --list --summary "$deep/deep")

# What the figures are of: the commit (with "-dirty" for changes not committed) and the compiler.
commit=$(git -C "$source_dir" describe --always --dirty 2>/dev/null || echo "not a git checkout")
compiler=$(sed -n 's/^CMAKE_CXX_COMPILER:[A-Z]*=//p' "$build_dir/CMakeCache.txt")
echo "Commit $commit, compiler $("$compiler" --version | head -1)"

cores=$(nproc)
cpu="$(grep -m1 'cpu MHz' /proc/cpuinfo | awk -F: '{printf "%.0f MHz", $2}')"

load=$(cut -d' ' -f1-3 /proc/loadavg)
python3 - "$results" "$fdpt_kib" "$true_kib" "$cores" "$cpu" "$program" "$collection_kib" "$load" \
  "$shallow_kib" "$deep_kib" "$heavy_kib" <<'PY'
import json, sys

results_path, fdpt_kib, true_kib, cores, cpu, program, collection_kib, load, shallow_kib, deep_kib, heavy_kib = sys.argv[1:12]
data = json.load(open(results_path))
median = {}
for b in data["benchmarks"]:
    if b.get("aggregate_name", "median") != "median":
        continue
    name = b.get("run_name", b["name"])
    scale = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}[b["time_unit"]]
    wall = name.endswith("/real_time") or name.endswith("/manual_time")
    time = (b["real_time"] if wall else b["cpu_time"]) * scale
    median[name.removesuffix("/real_time").removesuffix("/manual_time")] = time / b.get("items", 1)

def ns(seconds):
    return f"{seconds * 1e9:9.1f} ns"

def us(seconds):
    return f"{seconds * 1e6:9.0f} us"

def ms(seconds):
    return f"{seconds * 1e3:9.0f} ms"

# (what, model benchmark, peer benchmark, peer name, goal ratio or None, unit)
rows = [
    ("number text, whole range", "modelNumberText/full", "libcNumberText/full", 'snprintf "%.7G"', 1.0, ns),
    ("number text, report values", "modelNumberText/report", "libcNumberText/report", 'snprintf "%.7G"', 1.0, ns),
    ('field "###,###,###"', "modelField/xt", "libcField/xt", "snprintf \"%'11.0f\"", 1.0, ns),
    ('field "#####,###,###"', "modelField/at", "libcField/at", "snprintf \"%'13.0f\"", 1.0, ns),
    ("number reader, whole numbers", "modelReader/whole", "libcReader/whole", "strtof", 1.0, ns),
    ("number reader, decimals", "modelReader/decimal", "libcReader/decimal", "strtof", 1.0, ns),
    ("add", "modelOperation/add", "hostOperation/add", "float +", None, ns),
    ("multiply", "modelOperation/multiply", "hostOperation/multiply", "float *", None, ns),
    ("whole AT run, stream mode", "wholeRun/fdpt", "wholeRun/true", "/bin/true", 1.25, us),
    ("--list --json, 256 KiB ROM", "wholeRun/listJson", "wholeRun/true", "/bin/true", 1.5, us),
    ("start and end only, --version", "wholeRun/version", "wholeRun/true", "/bin/true", None, us),
    ("collection as JSON Lines", "collectionJson", "collectionCat", "cat of the same files", 2.0, ms),
    ("the same on CPUs 0 and 1", "collectionJsonTwoCpus", "collectionCatTwoCpus", "cat, on CPUs 0 and 1", 5.0, ms),
    ("CPU of the collection run", "collectionCpu", "collectionUnpackOnce", "each file unpacked once", 1.3, ms),
    # How much more the same unpacking costs on every core at once than in one thread (the cores'
    # shared cache and memory), and the run's CPU against that.
    ("unpacking it on all cores", "collectionUnpackAllCores", "collectionUnpackOnce", "the same in one thread", None, ms),
    ("CPU of the run, the same", "collectionCpu", "collectionUnpackAllCores", "unpacked on all cores", None, ms),
    ("the run's CPU, all cores", "collectionCpu", "collectionCpuOneCpu", "the run on one CPU", None, ms),
    ("--list --json, 256 KiB LH5 image", "compressedJson", "trueRun", "/bin/true", 2.5, us),
    ("16 MiB of empty members", "unpackHostile/emptyMembers", "searchOnce/emptyMembers", "one search of it", 2.0, ms),
    ("1 MiB chain of failing modules", "unpackHostile/failingChain", "searchOnce/failingChain", "one search of it", 2.0, ms),
    ("table scan, 4 MiB of runtimes", "scanAtRomLike", "byteSearchRomLike", "memchr of the same", None, us),
    ("name line search, the same", "nameLineRomLike", "byteSearchRomLike", "memchr of the same", None, us),
    # The LH5 decoder at least 3 times as fast as the LHA library: a ratio of at most 1/3.
    ("LH5, 128 KiB, tests' encoder", "decodeStream/oursEncoder", "decodeStream/libraryEncoder", "the LHA library", 1 / 3, us),
    ("LH5, 128 KiB, jlha's codes", "decodeStream/oursArchiver", "decodeStream/libraryArchiver", "the LHA library", 1 / 3, us),
]

print(f"Machine: {cores} cores, {cpu}, load average {load} at the end; whole runs of {program}")
print(f"{'figure':30} {'model':>12}  {'peer':>12}  {'peer is':22} {'ratio':>6}  goal")
missed = 0
goals = 0
for what, model, peer, peer_name, goal, unit in rows:
    if model not in median or peer not in median:
        print(f"{what:30} (not run)")
        continue
    ratio = median[model] / median[peer]
    if goal is None:
        verdict = "(no goal)"
    else:
        goals += 1
        met = ratio <= goal
        missed += not met
        verdict = f"<= {goal:.3g}: {'met' if met else 'NOT MET'}"
    print(f"{what:30} {unit(median[model])}  {unit(median[peer])}  {peer_name:22} {ratio:6.2f}  {verdict}")

mib = int(fdpt_kib) / 1024
goals += 1
met = mib < 4
missed += not met
print(f"{'peak resident memory':30} {mib:8.2f} MiB  {int(true_kib) / 1024:8.2f} MiB  {'/bin/true':22} {'':6}  "
      f"< 4 MiB: {'met' if met else 'NOT MET'}")
def bounded(what, kib, bound_mib):
    global goals, missed
    mib = int(kib) / 1024
    goals += 1
    met = 0 < mib <= bound_mib
    missed += not met
    print(f"{what:30} {mib:8.2f} MiB  {'':12}  {'':22} {'':6}  <= {bound_mib} MiB: {'met' if met else 'NOT MET'}")

bounded("peak memory, collection run", collection_kib, 64)
# Files that each decode 60 MiB: 64 MiB of files read at once and 128 MiB of decoded bytes.
bounded("peak memory, 60 MiB a file", heavy_kib, 192)
deep_mib, shallow_mib = int(deep_kib) / 1024, int(shallow_kib) / 1024
goals += 1
met = deep_mib - shallow_mib <= 4
missed += not met
print(f"{'peak memory, folders 1900 deep':30} {deep_mib:8.2f} MiB  {shallow_mib:8.2f} MiB  {'190 deep':22} "
      f"{deep_mib / shallow_mib:6.2f}  <= 4 MiB more: {'met' if met else 'NOT MET'}")
print(f"Goals met: {goals - missed} of {goals}")
PY
