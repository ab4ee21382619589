#!/usr/bin/env python3
"""The page's figures, each beside its peer from the same run: the raw size of each page's files, the time
from navigation until its WebAssembly is compiled and running, the listing of a 256 KiB ROM
inside the page (the file put into its file system, then the listing made and written as text
and JSON) against the program's own `--list --json` of the same file as a process, and the time
from a pick to the table drawn, for that ROM and for a 256 KiB LH5-packed image (web_fixtures'
packed.bin), against `--list` of the same file as a process, and a folder of 16 such files
listed again for another disk, as "My disk" changed, against the folder read and listed.
  bench/web.py [--site build-web/site] [--fdpt build/fdpt] [--fixtures build/tests/web/web_fixtures]
               [--rounds 31]
The page is built with `emcmake cmake -S . -B build-web && cmake --build build-web` first when
its folder is missing. Needs emscripten, node-acorn and chromium."""

import argparse
import os
import pathlib
import random
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

root = pathlib.Path(__file__).resolve().parent.parent
sys.path.insert(0, str(root / "tests" / "web"))
from devtools import Browser  # noqa: E402


def rom_256k(path, seed=7):
    """Code-like bytes with 47 AT drive types near the end, so that the scan crosses nearly all
    of it (as the native benchmark's ROM)."""
    generator = random.Random(seed)
    rom = bytearray(generator.getrandbits(8) for _ in range(256 * 1024))
    at = 0x3E401
    for type_number in range(1, 48):
        cylinders = 306 + 37 * type_number
        heads = 2 + type_number % 14
        entry = bytearray(16)
        entry[0:2] = cylinders.to_bytes(2, "little")
        entry[2] = heads
        entry[5:7] = b"\xff\xff"
        entry[8] = 8 if heads > 8 else 0
        entry[12:14] = cylinders.to_bytes(2, "little")
        entry[14] = 17
        rom[at:at + 16] = entry
        at += 16
    path.write_bytes(rom)


def spawn_time(argv):
    """Seconds for one whole process, started as the native benchmark starts it."""
    null = os.open(os.devnull, os.O_RDWR)
    actions = [(os.POSIX_SPAWN_DUP2, null, 0), (os.POSIX_SPAWN_DUP2, null, 1), (os.POSIX_SPAWN_DUP2, null, 2)]
    start = time.perf_counter()
    pid = os.posix_spawn(argv[0], argv, os.environ, file_actions=actions)
    _, status = os.waitpid(pid, 0)
    elapsed = time.perf_counter() - start
    os.close(null)
    if status != 0:
        raise SystemExit(f"{argv}: status {status}")
    return elapsed


def page_files(page):
    """The page and every file its tags load (scripts and style sheets), as they lie on disk: a
    file that both pages load counts for each; the icon lies in the page itself."""
    names = re.findall(r'<(?:script[^>]*\bsrc|link[^>]*\bhref)="([^"]+)"', page.read_text())
    return [page] + [page.parent / name for name in names if not name.startswith("data:")]


LIST_IN_PAGE = """(() => {
  const file = page.source.files[0];
  const start = performance.now();
  page.calls.putFiles([file]);
  const result = page.calls.listing(['--rom', file.path]);
  const elapsed = performance.now() - start;
  if (result.status !== 0) throw new Error(result.message);
  return [elapsed, result.json.length];
})()"""

# From the pick's change event to the table's rows drawn: the file read, put into the page's
# file system, listed, and shown.
AWAIT_PICK = """window.fdptPicked = new Promise((done) => {
  const input = document.getElementById('files');
  let start = 0;
  input.addEventListener('change', () => { start = performance.now(); }, { once: true, capture: true });
  const observer = new MutationObserver(() => {
    if (!start) return;
    observer.disconnect();
    done(performance.now() - start);
  });
  observer.observe(document.getElementById('types').tBodies[0], { childList: true });
}), 0"""


# A folder's listing made in the page, with `--layout at` or without it (which lists the same),
# for a disk: each pair of calls once with the words of the call before changed, so that its
# files are read again, and once with the disk alone changed, as a change of "My disk" does.
LIST_FOLDER_IN_PAGE = """((layout, fit) => {
  const start = performance.now();
  const result = page.calls.collection(['--list', ...(layout ? ['--layout', 'at'] : []), '--fit', fit, '--', ...page.source.operands]);
  const elapsed = performance.now() - start;
  if (result.status !== 0) throw new Error(result.message);
  return [elapsed, result.entries.length];
})"""


def bios_folder(folder, fixtures):
    """A folder of 16 BIOS files: 12 ROMs of 256 KiB as rom_256k makes them, each of its own
    bytes, and 4 copies of the LH5-packed image."""
    folder.mkdir()
    for at in range(12):
        rom_256k(folder / f"bios{at:02}.rom", seed=at + 7)
    for at in range(4):
        shutil.copy(fixtures / "packed.bin", folder / f"packed{at}.bin")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--site", default=str(root / "build-web" / "site"))
    release = root / "build-bench" / "fdpt"  # bench/run.sh's Release build, when there is one
    parser.add_argument("--fdpt", default=str(release if release.exists() else root / "build" / "fdpt"))
    parser.add_argument("--fixtures", default=str(root / "build" / "tests" / "web" / "web_fixtures"))
    parser.add_argument("--rounds", type=int, default=31)
    options = parser.parse_args()
    site = pathlib.Path(options.site).resolve()
    if not (site / "fdpt-listing.js").exists():
        build = site.parent
        subprocess.run(["emcmake", "cmake", "-S", root, "-B", build], check=True, stdout=subprocess.DEVNULL)
        subprocess.run(["cmake", "--build", build, "-j", str(os.cpu_count() or 2)], check=True, stdout=subprocess.DEVNULL)
    fdpt = os.path.abspath(options.fdpt)
    chromium = shutil.which("chromium") or shutil.which("chromium-browser")

    pages = {name: page_files(site / name) for name in ("index.html", "dialogue.html")}
    for name, files in pages.items():
        print(f"{name} loads: " + ", ".join(f"{f.name} {f.stat().st_size}" for f in files))

    with tempfile.TemporaryDirectory(prefix="fdpt-web-bench-") as folder:
        rom = pathlib.Path(folder) / "bios256k.rom"
        rom_256k(rom)
        subprocess.run([options.fixtures, folder], check=True)
        packed = pathlib.Path(folder) / "packed.bin"
        os.chdir(folder)  # the program is given the name alone, as the page is
        native_argv = [fdpt, "--list", "--json", "--rom", rom.name]
        native_json = subprocess.run(native_argv, stdout=subprocess.PIPE, check=True).stdout
        with Browser(chromium) as browser:
            ready = []
            for _ in range(options.rounds):
                browser.open((site / "index.html").as_uri())
                browser.wait_until("document.body.classList.contains('ready')")
                ready.append(browser.evaluate("window.fdptReadyAt"))
            browser.set_files("#files", [rom])
            browser.wait_until(f"document.getElementById('used').textContent.includes({rom.name!r})")
            page_times, native_times, true_times = [], [], []
            for _ in range(options.rounds):  # interleaved, so that both see the same machine
                elapsed, size = browser.evaluate(LIST_IN_PAGE)
                page_times.append(elapsed / 1000)
                native_times.append(spawn_time(native_argv))
                true_times.append(spawn_time(["/bin/true"]))
            picks = {}
            for file in (rom, packed):
                argv = [fdpt, "--list", "--rom", file.name]
                picks[file.name] = ([], [])
                for _ in range(options.rounds):
                    browser.evaluate(AWAIT_PICK)
                    browser.set_files("#files", [file])
                    picks[file.name][0].append(browser.evaluate("window.fdptPicked") / 1000)
                    picks[file.name][1].append(spawn_time(argv))
            bioses = pathlib.Path(folder) / "bioses"
            bios_folder(bioses, pathlib.Path(folder))
            browser.set_files("#folder", [bioses])
            browser.wait_until("/ entries, /.test(document.getElementById('used').textContent)")
            folder_read, folder_fitted = [], []
            for at in range(options.rounds):
                layout = "true" if at % 2 else "false"
                for fit, times in (("615x4x17", folder_read), ("940x8x17", folder_fitted)):
                    elapsed, entries = browser.evaluate(f"{LIST_FOLDER_IN_PAGE}({layout}, {fit!r})")
                    times.append(elapsed / 1000)
            os.chdir(root)
            if size != len(native_json):
                raise SystemExit(f"the page's JSON has {size} bytes, the program's {len(native_json)}")

    page = statistics.median(page_times)
    native = statistics.median(native_times)
    cpu = next((line.split(":")[1].strip() for line in open("/proc/cpuinfo") if line.startswith("cpu MHz")), "?")
    print(f"Machine: {os.cpu_count()} cores, {float(cpu):.0f} MHz; {options.rounds} rounds, medians; "
          f"{subprocess.run([chromium, '--version'], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True).stdout.strip()}")
    print(f"The program: {fdpt}")
    print(f"{'figure':36} {'page':>10}  {'peer':>10}  {'peer is':28} {'ratio':>5}  goal")
    for name, files in pages.items():
        total = sum(f.stat().st_size for f in files)
        print(f"{name + ' and what it loads, raw':36} {total / 1024:7.1f} KiB  {'':10}  {'':28} {'':5}  < 200 KiB: "
              f"{'met' if total < 200 * 1024 else 'NOT MET'}")
    print(f"{'ready (WebAssembly running)':36} {statistics.median(ready):7.1f} ms  {'':10}  "
          f"{'(slowest ' + format(max(ready), '.1f') + ' ms)':28} {'':5}  <= 300 ms: "
          f"{'met' if statistics.median(ready) <= 300 else 'NOT MET'}")
    print(f"{'--json of a 256 KiB ROM':36} {page * 1e6:7.0f} us  {native * 1e6:7.0f} us  "
          f"{'--list --json as a process':28} {page / native:5.2f}  <= 3: {'met' if page <= 3 * native else 'NOT MET'}")
    for name, (page_picks, native_lists) in picks.items():
        pick, listed = statistics.median(page_picks), statistics.median(native_lists)
        print(f"{'pick to table, ' + name:36} {pick * 1e3:7.1f} ms  {listed * 1e3:7.1f} ms  "
              f"{'--list as a process':28} {pick / listed:5.2f}  (no goal)")
    read, fitted = statistics.median(folder_read), statistics.median(folder_fitted)
    print(f"{'My disk changed, a folder of ' + str(entries):36} {fitted * 1e3:7.1f} ms  {read * 1e3:7.1f} ms  "
          f"{'the folder read and listed':28} {fitted / read:5.2f}  (no goal)")
    print(f"{'(a process of /bin/true)':36} {'':10}  {statistics.median(true_times) * 1e6:7.0f} us")


if __name__ == "__main__":
    main()
