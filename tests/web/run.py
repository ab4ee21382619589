#!/usr/bin/env python3
"""The pages in headless chromium, opened from file://: the listing page's saved JSON, table
and messages against the program's own --json, --list and stderr for the same files, and the
dialogue page's screen against the screen model's rows for the same keys. Writes the
screenshots of both pages into the folder --screenshots names (the build's, under ctest; docs/
when the README's pictures are to be made anew), never into the source tree unasked.

Exit status 77 (skipped) when emscripten or chromium is missing, unless FDPT_WEB_REQUIRED is
set, as CI sets it."""

import argparse
import functools
import http.server
import io
import json
import os
import pathlib
import re
import shutil
import subprocess
import sys
import tempfile
import threading
import zlib

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
from devtools import Browser  # noqa: E402

failures = []


def check(condition, what):
    print(("ok    " if condition else "FAIL  ") + what)
    if not condition:
        failures.append(what)
    return condition


def needed_programs():
    chromium = shutil.which("chromium") or shutil.which("chromium-browser")
    missing = [name for name in ("emcmake", "emcc", "node") if not shutil.which(name)]
    node_path = pathlib.Path(os.environ.get("NODE_PATH", "/usr/share/nodejs"))
    missing += [package for package, folder in (("node-acorn", "acorn"), ("node-terser", "terser"))
                if not (node_path / folder).exists()]
    if not chromium:
        missing.append("chromium")
    return chromium, missing


def build_pages(source, build):
    """The one documented command, in a build folder of the test's own."""
    if not (build / "CMakeCache.txt").exists():
        subprocess.run(["emcmake", "cmake", "-S", source, "-B", build], check=True, stdout=subprocess.DEVNULL)
    result = subprocess.run(["cmake", "--build", build, "-j2"], stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    if result.returncode != 0:
        sys.stdout.write(result.stdout.decode(errors="replace"))
        raise SystemExit("the browser build failed")
    return build / "site"


# What the program wrote, on stdout and stderr, in every run of the test: each phrase the pages
# reword must be among it (check_page_words).
PROGRAM_TEXTS = []


def native(fdpt, folder, words):
    result = subprocess.run([fdpt, *words], cwd=folder, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    PROGRAM_TEXTS.extend([result.stdout.decode(errors="replace"), result.stderr.decode()])
    return result.returncode, result.stdout, result.stderr.decode()


def text_parts(text):
    """The text above the table's rows of a --list text, the rows cell by cell, and the text
    below them."""
    lines = text.split("\n")
    header = next((i for i, line in enumerate(lines) if line.startswith("type  ")), len(lines))
    end = next((i for i in range(header + 1, len(lines)) if not lines[i]), len(lines))
    rows = []
    for line in lines[header + 1:end]:
        type_number, rest = line.split(None, 1)
        rows.append([type_number, rest.strip()] if rest.startswith("(") else [type_number, *rest.split()])
    return "\n".join(lines[:header]).rstrip(), rows, "\n".join(lines[end:]).strip()


# The table's rows as the page shows them, without the empty fit cell of a type that does not fit.
PAGE_ROWS = ("Array.from(document.querySelectorAll('#types tbody tr'), r => "
             "Array.from(r.cells, c => c.textContent).filter((text, i) => text || i < 8))")
PAGE_MARKS = ("Object.fromEntries(Array.from(document.querySelectorAll('#types tbody tr'), "
              "r => [r.cells[0].textContent, r.className]))")


def open_listing(browser, site, setup):
    browser.open((site / "index.html").as_uri())
    browser.wait_until("document.body.classList.contains('ready')")
    for control, value in setup.items():
        browser.evaluate(f"document.getElementById({control!r}).value = {value!r}")


def saved(browser, downloads, button="save"):
    """The bytes a save button saves, and the name it gives them."""
    browser.evaluate(f"document.getElementById({button!r}).click()")
    guid, name = browser.wait_for_download()
    return (downloads / guid).read_bytes(), name


def saved_json(browser, downloads):
    return saved(browser, downloads)[0]


def pick(browser, folder, files, shown=None):
    """The files picked; until they are read and listed, the page shows what it showed before."""
    browser.evaluate("document.getElementById('used').textContent = ''")
    browser.set_files("#files", [folder / f for f in files])
    shown = shown or [pathlib.Path(f).name for f in files]
    browser.wait_until(f"{shown!r}.some(name => document.getElementById('used').textContent.includes(name)) || "
                       "!document.getElementById('message').hidden")


def check_listing(browser, site, folder, downloads, fdpt, name, files, setup, words, used=None, save_name=None,
                  page_words=(), message=None):
    open_listing(browser, site, setup)
    if files:
        pick(browser, folder, files)
    else:
        browser.evaluate(f"document.getElementById({words[1]!r}).click()")
    status, json_bytes, _ = native(fdpt, folder, ["--json", *words])
    _, text_bytes, _ = native(fdpt, folder, ["--list", *words])
    check(status == 0, f"{name}: the program lists it ({' '.join(words)})")
    page_json, json_name = saved(browser, downloads)
    check(page_json == json_bytes, f"{name}: the saved JSON is the program's --json, byte for byte "
                                   f"({len(page_json)} and {len(json_bytes)} bytes)")
    page_text, text_name = saved(browser, downloads, "save-text")
    check(page_text == text_bytes, f"{name}: the saved text is the program's --list, byte for byte")
    save_name = save_name or (pathlib.Path(files[0]).name if files else f"built-in-{words[1]}")
    check((json_name, text_name) == (save_name + ".json", save_name + ".txt"),
          f"{name}: saved as {save_name}.json and {save_name}.txt ({json_name}, {text_name})")
    text = in_page(text_bytes.decode(), page_words)
    fit_at = text.rfind("\nDisk to fit: ") if "--fit" in words else -1
    fit_summary = text[fit_at + 1:].rstrip("\n") if fit_at >= 0 else ""
    head, rows, tail = text_parts(text[:fit_at + 1] if fit_at >= 0 else text)
    page_rows = browser.evaluate(PAGE_ROWS)
    check(page_rows == rows, f"{name}: the table has the rows of --list ({len(rows)} rows)")
    if page_rows != rows:
        print("  page:", page_rows[:3], "\n  text:", rows[:3])
    heading = next((line for line in text.split("\n") if line.startswith("type  ")), None)
    if heading:
        headings = re.split(r"\s{2,}", heading.strip()) + (["fit"] if "--fit" in words else [])
        shown = browser.evaluate("Array.from(document.querySelectorAll('#types th'), th => th.textContent)")
        check(shown == headings, f"{name}: the table's headings are those of --list ({shown})")
    check(browser.evaluate("document.getElementById('head').textContent") == head
          and browser.evaluate("document.getElementById('tail').textContent") == tail,
          f"{name}: the text above and below the table is that of --list, in the page's words")
    check(browser.evaluate("document.getElementById('fit-summary').textContent") == fit_summary,
          f"{name}: what fits the disk stands beside its box, as --list says it")
    if message is not None:
        _, _, err = native(fdpt, folder, ["--list", *words])
        shown = browser.evaluate("document.getElementById('message').textContent")
        check(shown == in_page(err.rstrip("\n"), message), f"{name}: the page says what the program says ({shown!r})")
    if "--fit" in words:
        fit = json.loads(json_bytes)["fit"]
        expected = {str(e["type"]): "" for e in json.loads(json_bytes)["table"]["entries"]}
        expected.update({str(t): "fits" for t in fit["exact"]})
        expected.update({str(u["type"]): "usable" for u in fit["usable"]})
        expected.update({t: "reserved" for t, row in zip(expected, rows) if len(row) == 2})
        marks = browser.evaluate(PAGE_MARKS)
        check(marks == expected, f"{name}: the box marks the types --fit finds: exact {fit['exact']}, "
                                 f"usable {[u['type'] for u in fit['usable']]}")
    if used:
        shown = browser.evaluate("document.getElementById('used').textContent")
        check(used in shown, f"{name}: the page says {used!r} ({shown!r})")
    return rows


def in_page(message, words):
    """The program's message with its options' names replaced by the page's own words for them."""
    for option, control in words:
        message = re.sub(option, control, message)
    return message


def check_copy_and_version(browser, site, folder, fdpt):
    """A row clicked is copied as --list writes it, Copy text copies the whole of --list, and the
    footer says what --version says."""
    open_listing(browser, site, {})
    browser.wait_until("!document.getElementById('copy').disabled")
    text = native(fdpt, folder, ["--list"])[1].decode()
    row = next(line for line in text.split("\n") if line.startswith("   2 "))
    browser.evaluate("Array.from(document.querySelectorAll('#types tbody tr')).find(r => r.cells[0].textContent === '2').click()")
    browser.wait_until("document.getElementById('status').textContent.startsWith('Copied')")
    check(browser.evaluate("navigator.clipboard.readText()") == row, f"a row clicked is copied as --list writes it ({row!r})")
    browser.evaluate("document.getElementById('status').textContent = ''")
    browser.evaluate("document.getElementById('copy').click()")
    browser.wait_until("document.getElementById('status').textContent.startsWith('Copied')")
    check(browser.evaluate("navigator.clipboard.readText()") == text, "Copy text copies what --list prints")
    version = native(fdpt, folder, ["--version"])[1].decode().strip()
    shown = browser.evaluate("document.getElementById('version').textContent")
    check(shown == version, f"the footer says the version as --version does ({shown!r})")


def text_entries(text):
    """The entries of a collection's --list text, each from its "== " line."""
    return [entry for entry in re.split(r"(?m)^(?=== )", text) if entry]


# A folder dropped: the entries a drop gives for it, made of the files an input of the test's
# own was given, each folder's children handed out two at a time as a browser hands out batches.
DROP_FOLDER = """(() => {
  const files = Array.from(document.getElementById('test-files').files);
  const paths = %s;
  const folder = (path) => {
    const children = new Map();
    return { isFile: false, isDirectory: true, fullPath: '/' + path, children,
      createReader() {
        const all = [...children.values()];
        return { readEntries(done) { setTimeout(() => done(all.splice(0, 2))); } };
      } };
  };
  const top = folder(paths[0].split('/')[0]);
  paths.forEach((path, at) => {
    const parts = path.split('/');
    let inner = top;
    for (let depth = 1; depth < parts.length - 1; ++depth) {
      const name = parts.slice(0, depth + 1).join('/');
      if (!inner.children.has(name)) inner.children.set(name, folder(name));
      inner = inner.children.get(name);
    }
    inner.children.set(path, { isFile: true, isDirectory: false, fullPath: '/' + path, file: (done) => done(files[at]) });
  });
  readGiven([], [top]).then(takeFiles);
  return 0;
})()"""


def drop_folder(browser, folder, top):
    paths = sorted(str(p.relative_to(folder)) for p in (folder / top).rglob("*") if p.is_file())
    browser.evaluate("document.body.insertAdjacentHTML('beforeend', '<input id=test-files type=file multiple hidden>')")
    browser.set_files("#test-files", [folder / p for p in paths])
    browser.evaluate(DROP_FOLDER % json.dumps(paths))


def check_collection(browser, site, folder, downloads, fdpt, name, picked, words, save_name, setup=None,
                     dropped=False):
    """Files or a folder listed as --list lists them: the table of files, each file's listing on a
    click, and what the saves save, against the program's --list and --list --json."""
    open_listing(browser, site, setup or {})
    browser.evaluate("document.getElementById('used').textContent = ''")
    if dropped:
        drop_folder(browser, folder, picked[0])
    else:
        browser.set_files("#folder" if (folder / picked[0]).is_dir() else "#files", [folder / p for p in picked])
    browser.wait_until("/ entr(y|ies), /.test(document.getElementById('used').textContent) || "
                       "!document.getElementById('message').hidden")
    compare_collection(browser, folder, downloads, fdpt, name, words, save_name)


def check_collection_change(browser, folder, downloads, fdpt, name, control, value, words, save_name):
    """A box changed while files or a folder are listed: listed again as --list lists them with
    the words of the boxes as they now are."""
    browser.evaluate(f"(() => {{ const box = document.getElementById({control!r}); box.value = {value!r}; "
                     "box.dispatchEvent(new Event('change')); })()")
    compare_collection(browser, folder, downloads, fdpt, name, words, save_name)


def compare_collection(browser, folder, downloads, fdpt, name, words, save_name):
    """The listing of files or a folder shown against the program's --list and --list --json."""
    _, json_bytes, _ = native(fdpt, folder, ["--list", "--json", *words])
    _, text_bytes, err = native(fdpt, folder, ["--list", *words])
    lines = [json.loads(line) for line in json_bytes.decode().splitlines()]
    page_json, json_name = saved(browser, downloads)
    check(page_json == json_bytes, f"{name}: Save JSON saves the JSON Lines of --list --json, byte for byte "
                                   f"({len(lines)} lines)")
    page_text, text_name = saved(browser, downloads, "save-text")
    check(page_text == text_bytes, f"{name}: Save text saves what --list prints, byte for byte")
    check((json_name, text_name) == (save_name + ".jsonl", save_name + ".txt"),
          f"{name}: saved as {save_name}.jsonl and .txt ({json_name}, {text_name})")
    rows = browser.evaluate("Array.from(document.querySelectorAll('#collection tbody tr'), "
                            "r => Array.from(r.cells, c => c.textContent))")
    expected = [[" + ".join(line["source"]["files"]) if "source" in line else line["file"],
                 " ".join(part for part in (line["bios"].get("date"), line["bios"].get("name")
                                            or line["bios"].get("model_name")) if part) if line.get("bios") else "",
                 str(len(line["table"]["entries"])) if line.get("table") else
                 "unreadable" if "error" in line else "no table"]
                + ([", ".join(map(str, line["fit"]["exact"])) if "fit" in line else ""] if "--fit" in words else [])
                for line in lines]
    check(rows == expected, f"{name}: a row a file, with its BIOS, its number of types and the types that fit")
    if rows != expected:
        print("  page:", rows, "\n  JSON:", expected)
    messages = iter(err.splitlines())
    entries = iter(text_entries(text_bytes.decode()))  # none for a file that cannot be read
    for at, line in enumerate(lines):
        browser.evaluate(f"document.querySelectorAll('#collection tbody tr')[{at}].click()")
        shown = browser.evaluate("document.getElementById('message').textContent")
        if "error" in line:
            check(shown == next(messages) and browser.evaluate("document.getElementById('types').hidden"),
                  f"{name}: {line['file']} clicked shows the program's message ({shown!r})")
            continue
        entry = next(entries)
        fit_at = entry.rfind("\nDisk to fit: ") if "--fit" in words else -1
        head, table_rows, tail = text_parts(entry[:fit_at + 1] if fit_at >= 0 else entry)
        check(browser.evaluate(PAGE_ROWS) == table_rows
              and browser.evaluate("document.getElementById('head').textContent") == in_page(head, NO_TABLE_HINT),
              f"{name}: {line['file']} clicked shows its listing as --list writes it ({len(table_rows)} types)")


# A listing without a table ends with the hint, which the page words as its own.
NO_TABLE_HINT = [("with --table SEG:OFF", "in Table at")]


def check_repick(browser, site, folder, fdpt):
    """A file picked again, after the built-in AT or changed under its name, is listed again."""
    def rows_of(words):
        return text_parts(native(fdpt, folder, ["--list", *words])[1].decode())[1]

    open_listing(browser, site, {})
    pick(browser, folder, ["bios47.rom"])
    browser.evaluate("document.getElementById('at').click()")
    pick(browser, folder, ["bios47.rom"])
    check(browser.evaluate(PAGE_ROWS) == rows_of(["--rom", "bios47.rom"]),
          "the same file picked again after the built-in AT: its table again")
    changing = folder / "changing.rom"
    shutil.copy(folder / "bios47.rom", changing)
    pick(browser, folder, [changing.name])
    shutil.copy(folder / "packed.bin", changing)
    pick(browser, folder, [changing.name])
    check(browser.evaluate(PAGE_ROWS) == rows_of(["--rom", "packed.bin"]),
          "a file picked again after it changed: its new table (46 types, not 47)")


def check_message(browser, site, folder, fdpt, name, files, setup, words, page_words=()):
    """The program's message on the page, where it names an option in the page's words for its
    control, and what the page read still said."""
    open_listing(browser, site, setup)
    browser.set_files("#files", [folder / f for f in files])
    browser.wait_until("!document.getElementById('message').hidden")
    shown = browser.evaluate("document.getElementById('message').textContent")
    if words is None:
        return check(bool(shown), f"{name}: the page says why ({shown!r})")
    status, out, err = native(fdpt, folder, ["--json", *words])
    for option, _ in page_words:
        check(re.search(option, err) is not None, f"  the program says {option!r}")
    expected = in_page(err.split("\n")[0], page_words)
    # A ROM without a table still has its JSON written, its table null; anything else writes none.
    refused = out == b"" or json.loads(out)["table"] is None
    check(status != 0 and refused, f"{name}: the program refuses it ({err.splitlines()[0]!r})")
    check(shown == expected, f"{name}: the page shows the program's message in its words ({shown!r})")
    check(browser.evaluate("document.getElementById('save').disabled && document.getElementById('types').hidden"),
          f"{name}: no table and nothing to save")
    used = browser.evaluate("document.getElementById('used').textContent")
    check(used.startswith(files[0] + ", read as"), f"{name}: the page still says what it read ({used!r})")


def check_sorting(browser):
    def column(index):
        return [r[index] for r in browser.evaluate(PAGE_ROWS)]

    browser.evaluate("document.querySelectorAll('#types th button')[1].click()")
    rows = browser.evaluate(PAGE_ROWS)
    drive_types = [int(r[1]) for r in rows if len(r) > 2]
    reserved_last = all(len(r) == 2 for r in rows[len(drive_types):])
    check(drive_types == sorted(drive_types) and reserved_last, "sorting by cylinders, reserved types last")
    browser.evaluate("document.querySelectorAll('#types th button')[1].click()")
    down = [int(r[1]) for r in browser.evaluate(PAGE_ROWS) if len(r) > 2]
    check(down == sorted(drive_types, reverse=True), "sorting by cylinders downwards")
    browser.evaluate("document.querySelectorAll('#types th button')[0].click()")
    check([int(t) for t in column(0)] == sorted(int(t) for t in column(0)), "sorting by type again")


def set_width(browser, width, height=900):
    """The page in a window of this width, as a phone shows it below 600 px."""
    browser.call("Emulation.setDeviceMetricsOverride",
                 {"width": width, "height": height, "deviceScaleFactor": 1, "mobile": width < 600})
    browser.evaluate("new Promise(done => requestAnimationFrame(() => requestAnimationFrame(done)))")


def full_page_screenshot(browser, path, width):
    set_width(browser, width)
    height = browser.evaluate("Math.ceil(document.documentElement.scrollHeight)")
    set_width(browser, width, height)
    # The cursor is caught lit, not halfway through its blink.
    browser.evaluate("document.head.insertAdjacentHTML('beforeend', "
                     "'<style>.screen span.cursor::after { animation: none !important }</style>')")
    browser.screenshot(path)
    set_width(browser, 1100)


# What sticks out sideways: the page wider than its window, or any element that does not end
# inside the window or whose content is wider than itself, but inside the boxes that scroll.
OVERFLOWING = """(() => {
  const width = document.documentElement.clientWidth;
  const out = [];
  if (document.documentElement.scrollWidth > width) out.push('the page, ' + document.documentElement.scrollWidth + ' px');
  for (const element of document.body.querySelectorAll('*')) {
    if (element.closest('.table-box, .screen-box') || element.offsetParent === null) continue;
    const box = element.getBoundingClientRect();
    if (box.right > width + 0.5 || element.scrollWidth > element.clientWidth + 1)
      out.push(`${element.tagName.toLowerCase()}#${element.id}.${element.className} ${Math.round(box.right)} px`);
  }
  return out;
})()"""


def check_fits(browser, what, widths=(360, 390, 1280)):
    for width in widths:
        set_width(browser, width)
        out = browser.evaluate(OVERFLOWING)
        check(not out, f"{what} at {width} px: nothing sticks out sideways but the boxes that scroll ({out[:3]})")
    set_width(browser, 1100)


def type_keys(browser, keys, phone=False):
    """Each character a key of that character, "\n" Enter; a list holds key names too. On a
    phone, characters and Enter come as a phone's keyboard types them into the focused field:
    text inserted, with no key for it."""
    for key in keys:
        if phone and len(key) == 1:
            browser.call("Input.insertText", {"text": key})
        elif key == "\n":
            browser.press("Enter")
        else:
            browser.press(key)


# The editing keys as the page's keyboard sends them, and the control character that is the same
# key in a stream's input.
EDITING_KEYS = {"ArrowLeft": "\x1d", "ArrowRight": "\x1c", "End": "\x0e", "Insert": "\x12", "Escape": "\x1b",
                "Backspace": "\x08", "Tab": "\t"}


def model_screen(screen_rows, machine, width, keys, with_break, folder):
    keys_file = folder / "keys"
    keys_file.write_bytes(keys.encode())
    words = [screen_rows, machine, str(width), str(keys_file)] + (["break"] if with_break else [])
    lines = subprocess.run(words, stdout=subprocess.PIPE, check=True).stdout.decode().split("\n")
    # Every row of the model, as many as it has, then its cursor.
    cursor = next(at for at, line in enumerate(lines) if line.startswith("cursor "))
    rows = [line.rstrip(" ") for line in lines[:cursor]]
    row, column, visible = (int(n) for n in lines[cursor].split()[1:])
    return rows, {"row": row, "column": column, "visible": bool(visible)}


def pick_for_dialogue(browser, image):
    """A file picked, which starts a run on it: until then the run before goes on."""
    before = browser.evaluate("fdptScreen.started()")
    browser.set_files("#files", [image])
    browser.wait_until(f"fdptScreen.started() > {before} && (fdptScreen.ended() || fdptScreen.waiting())")


def start_dialogue(browser, site, machine, width, image=None):
    browser.open((site / "dialogue.html").as_uri())
    browser.wait_until("document.body.classList.contains('ready') && fdptScreen.waiting()")
    if image:
        pick_for_dialogue(browser, image)
        if width == 80:
            return
    elif machine == "at" and width == 80:
        return
    # Run breaks off the run started at load and starts one with these settings.
    if not image:
        browser.evaluate(f"document.getElementById('machine').value = {machine!r}")
    browser.evaluate(f"document.getElementById('width').value = {str(width)!r}")
    browser.evaluate("document.getElementById('run').click()")
    browser.wait_until("fdptScreen.waiting() && document.getElementById('screen').classList.contains('narrow') === "
                       + ("true" if width == 40 else "false"))


def check_dialogue(browser, site, screen_rows, folder, name, machine, width, keys, with_break=False, image=None,
                   phone=False):
    start_dialogue(browser, site, machine, width, image)
    type_keys(browser, keys, phone)
    keys = "".join(EDITING_KEYS.get(key, key) for key in keys)
    if with_break:
        browser.wait_until("fdptScreen.waiting()")
        browser.press("c", ("Ctrl",))
    browser.wait_until("fdptScreen.ended()")
    rows, cursor = model_screen(screen_rows, str(image) if image else machine, width, keys, with_break, folder)
    page_rows = [line.rstrip(" ") for line in browser.evaluate("fdptScreen.text()").split("\n")]
    same = check(page_rows == rows, f"dialogue {name}: the page's rows are the screen model's, as many")
    if not same:
        for index, (a, b) in enumerate(zip(page_rows, rows)):
            if a != b:
                print(f"  row {index + 1}: page {a!r}\n          model {b!r}")
    page_cursor = browser.evaluate("fdptScreen.cursor()")
    check({k: page_cursor[k] for k in ("row", "column", "visible")} == cursor,
          f"dialogue {name}: the cursor stands where the model's does ({cursor})")


Z85 = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ.-:+=^!/*?&<>()[]{}@%$#"


def z85_bytes(text):
    """Each 5 characters base-85 digits of a big-endian group of 4 bytes."""
    out = bytearray()
    for at in range(0, len(text), 5):
        value = 0
        for character in text[at:at + 5]:
            value = value * 85 + Z85.index(character)
        out += value.to_bytes(4, "big")
    return bytes(out)


def z85_text(data):
    data += bytes(-len(data) % 4)
    text = []
    for at in range(0, len(data), 4):
        value = int.from_bytes(data[at:at + 4], "big")
        text.append("".join(Z85[value // 85 ** power % 85] for power in range(4, -1, -1)))
    return "".join(text)


class Server:
    """The site from a local web server that labels every file it sends charset=utf-8, as many
    servers do by default; `damaged` maps a file's name to what the server sends in its place."""

    def __init__(self, site):
        self.damaged = {}
        damaged = self.damaged
        self.requested = requested = []

        class Handler(http.server.SimpleHTTPRequestHandler):
            def log_message(self, *arguments):
                pass

            def do_GET(self):
                requested.append(self.path)
                super().do_GET()

            def end_headers(self):
                self.send_header("Cache-Control", "no-store")  # a damaged file is fetched, not a copy kept
                super().end_headers()

            def guess_type(self, path):
                return super().guess_type(path).split(";")[0] + "; charset=utf-8"

            def send_head(self):
                name = self.path.lstrip("/")
                if name not in damaged:
                    return super().send_head()
                body = damaged[name]
                self.send_response(200 if body is not None else 404)
                self.send_header("Content-Type", self.guess_type(name))
                self.send_header("Content-Length", str(len(body or b"")))
                self.end_headers()
                return io.BytesIO(body or b"")

        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0),
                                                      functools.partial(Handler, directory=str(site)))
        threading.Thread(target=self.server.serve_forever, daemon=True).start()
        self.url = f"http://127.0.0.1:{self.server.server_address[1]}/"

    def __enter__(self):
        return self

    def __exit__(self, *exception):
        self.server.shutdown()
        self.server.server_close()


def check_served(browser, site, folder, downloads, fdpt):
    """The same folder from a web server that labels the scripts charset=utf-8: the page loads
    its WebAssembly there too, and says in one sentence why it cannot where a file is damaged."""
    outside_ascii = [f.name for f in site.iterdir() if any(byte > 0x7F for byte in f.read_bytes())]
    check(not outside_ascii, f"every file of the pages is ASCII (not: {outside_ascii})")
    with Server(site) as server:
        browser.open(server.url + "index.html")
        browser.wait_until("document.body.classList.contains('ready') && !document.getElementById('save').disabled")
        _, json_bytes, _ = native(fdpt, folder, ["--json"])
        check(saved_json(browser, downloads) == json_bytes, "from a web server: the built-in AT's JSON as --json")
        browser.open(server.url + "dialogue.html")
        browser.wait_until("document.body.classList.contains('ready') && fdptScreen.waiting()")
        check(browser.evaluate("fdptScreen.text()").startswith("IF YOU WANT HARDCOPY PRESS CTL PRTSC\n"),
              "from a web server: the dialogue starts")
        asked = sorted(set(server.requested))
        check(asked == ["/common.js", "/dialogue.html", "/dialogue.js", "/fdpt-dialogue.js", "/fdpt-listing.js",
                        "/index.html", "/listing.js", "/style.css"],
              f"from a web server: the pages ask for their own files alone, no favicon ({asked})")

        script = (site / "fdpt-listing.js").read_bytes()
        packed = re.search(rb'scriptSize:(\d+),size:(\d+),deflated:"([^"]*)"', script)
        deflated = z85_bytes(packed.group(3).decode())[:int(packed.group(2))]
        inflated = zlib.decompress(deflated)
        wasm_at = int(packed.group(1))
        check(inflated[wasm_at:wasm_at + 4] == b"\0asm", "the page's script holds its WebAssembly after the script")

        def repacked(data):
            return script.replace(packed.group(0), b"scriptSize:%d,size:%d,deflated:\"%s\"" % (
                wasm_at, len(data), z85_text(data).encode()))

        not_wasm = inflated[:wasm_at] + b"\0asm\1\0\0\0\xff" + inflated[wasm_at + 9:]
        for what, body, said in (
                ("its script missing", None, "The page cannot start: its script of the WebAssembly did not load."),
                ("its deflated bytes cut short", repacked(deflated[:-4096]),
                 "The page cannot start: its WebAssembly arrived damaged ("),
                ("WebAssembly this browser cannot compile", repacked(zlib.compress(not_wasm)),
                 "The page cannot start: this browser cannot run its WebAssembly (CompileError: ")):
            server.damaged["fdpt-listing.js"] = body
            browser.open(server.url + "index.html")
            browser.wait_until("!document.getElementById('message').hidden")
            shown = browser.evaluate("document.getElementById('message').textContent")
            check(shown.startswith(said) and shown.endswith(".") and "\n" not in shown,
                  f"from a web server, {what}: the page says so in one sentence ({shown!r})")


def check_screen_focus(browser, site):
    """Tab is a key of the dialogue; Esc and then Tab or Shift+Tab leave the screen, and a click
    on it comes back. The cursor blinks while the run goes on and stops when it ends."""
    def focused():
        return browser.evaluate("document.activeElement.id")

    def cursor_animation():
        return browser.evaluate("getComputedStyle(document.querySelector('#screen span.cursor'), '::after')"
                                ".animationName")

    start_dialogue(browser, site, "at", 80)
    check(focused() == "keys", f"the run has the keys at its start ({focused()!r})")
    browser.press("Tab")
    check(focused() == "keys", f"Tab alone is typed into the answer ({focused()!r})")
    browser.press("Escape")
    browser.press("Tab")
    check(focused() != "keys", f"Esc and then Tab leave the screen ({focused()!r})")
    browser.evaluate("document.getElementById('screen').click()")
    check(focused() == "keys", f"a click on the screen takes the keys again ({focused()!r})")
    browser.press("Escape")
    browser.press("Tab", ("Shift",))
    check(focused() == "table", f"Esc and then Shift+Tab go to the control before the screen ({focused()!r})")
    check(cursor_animation() == "blink", "the cursor blinks while the run goes on")
    browser.evaluate("document.getElementById('screen').click()")
    browser.press("c", ("Ctrl",))
    browser.wait_until("fdptScreen.ended()")
    check(cursor_animation() == "none", f"the cursor stops when the run ends ({cursor_animation()!r})")


def check_dialogue_message(browser, site, folder, fdpt, name, file, is_error, page_words=(), table=None,
                           kind="rom"):
    """The line the program writes on stderr before the dialogue (with "Table at", --table),
    shown above the screen: for a file picked, read as `kind` (the page tells a ROM dump from a
    memory image as the switch's automatic choice does), or without one for the built-in AT."""
    browser.open((site / "dialogue.html").as_uri())
    browser.wait_until("document.body.classList.contains('ready') && fdptScreen.waiting()")
    if table:
        browser.evaluate(f"document.getElementById('table').value = {table!r}")
    if file:
        pick_for_dialogue(browser, folder / file)
    else:
        before = browser.evaluate("fdptScreen.started()")
        browser.evaluate("document.getElementById('run').click()")
        browser.wait_until(f"fdptScreen.started() > {before} && (fdptScreen.ended() || fdptScreen.waiting())")
    source = [f"--{kind}", file] if file else ["--machine", "at"]
    _, _, err = native(fdpt, folder, [*source, "--stream", *(["--table", table] if table else [])])
    shown = browser.evaluate("document.getElementById('message').textContent")
    kind = browser.evaluate("document.getElementById('message').className")
    check(shown == in_page(err.split("\n")[0], page_words) and kind == ("error" if is_error else "notice"),
          f"dialogue {name}: the page shows the program's line ({shown!r}, as {kind})")


def check_page_words(browser, site):
    """The pages reword the program's phrases that name its options, each by a pattern of the
    program's own words: every pattern of both pages matches what the program wrote in this
    test, so that a phrase the program no longer writes (and the page would leave unsaid in its
    words) fails here."""
    for page in ("index.html", "dialogue.html"):
        browser.open((site / page).as_uri())
        browser.wait_until("document.body.classList.contains('ready')")
        patterns = browser.evaluate("[...ownWords, ...hintWords].map(([phrase]) => phrase.source)")
        for pattern in patterns:
            check(any(re.search(pattern, text) for text in PROGRAM_TEXTS),
                  f"{page}: the program writes what the page rewords, /{pattern}/")


def main():
    parser = argparse.ArgumentParser()
    for option in ("--source", "--build", "--fdpt", "--fixtures", "--screen-rows"):
        parser.add_argument(option, required=True)
    parser.add_argument("--screenshots", required=True)
    options = parser.parse_args()
    source = pathlib.Path(options.source)

    chromium, missing = needed_programs()
    if missing:
        print("web test skipped: it needs apt-get install emscripten node-acorn node-terser chromium "
              f"(missing: {' '.join(missing)})")
        return 1 if os.environ.get("FDPT_WEB_REQUIRED") else 77
    os.environ.setdefault("NODE_PATH", "/usr/share/nodejs")

    # The page's size and speed are figures of bench/web.py, not checks of a test.
    site = build_pages(source, pathlib.Path(options.build))

    docs = pathlib.Path(options.screenshots)
    docs.mkdir(parents=True, exist_ok=True)
    with tempfile.TemporaryDirectory(prefix="fdpt-web-") as temporary:
        folder = pathlib.Path(temporary) / "files"
        downloads = pathlib.Path(temporary) / "downloads"
        folder.mkdir()
        downloads.mkdir()
        subprocess.run([options.fixtures, folder], check=True)
        fdpt = options.fdpt
        with Browser(chromium) as browser:
            browser.download_into(downloads)
            browser.send("Browser.grantPermissions", {"permissions": ["clipboardReadWrite", "clipboardSanitizedWrite"]})
            check_listing(browser, site, folder, downloads, fdpt, "the built-in AT", [], {}, ["--machine", "at"])
            check_listing(browser, site, folder, downloads, fdpt, "the built-in XT", [], {}, ["--machine", "xt"])
            check_listing(browser, site, folder, downloads, fdpt, "a ROM", ["bios47.rom"], {}, ["--rom", "bios47.rom"])
            check_sorting(browser)
            check_listing(browser, site, folder, downloads, fdpt, "a ROM, my disk 615x4x17", ["bios47.rom"],
                          {"fit": "615 x 4 x 17"}, ["--rom", "bios47.rom", "--fit", "615x4x17"])
            check_listing(browser, site, folder, downloads, fdpt, "a ROM, my disk 615x4x17+300", ["bios47.rom"],
                          {"fit": "615x4x17+300"}, ["--rom", "bios47.rom", "--fit", "615x4x17+300"])
            chips = ["--rom", "u27-even.bin", "--rom-odd", "u47-odd.bin"]
            check_listing(browser, site, folder, downloads, fdpt, "two chips", ["u27-even.bin", "u47-odd.bin"], {},
                          chips, "u27-even.bin holds the even bytes")
            check_listing(browser, site, folder, downloads, fdpt, "two chips, the odd one first",
                          ["u47-odd.bin", "u27-even.bin"], {}, chips, "u47-odd.bin as the even chip gave no table",
                          save_name="u27-even.bin")
            # Two chips of one name from two folders: each kept in a folder of its place in the pick.
            for inner, chip in (("even", "u27-even.bin"), ("odd", "u47-odd.bin"), ("1", "u27-even.bin"),
                                ("2", "u47-odd.bin")):
                (folder / inner).mkdir()
                shutil.copy(folder / chip, folder / inner / "bios.bin")
            check_listing(browser, site, folder, downloads, fdpt, "two chips of one name", ["even/bios.bin", "odd/bios.bin"],
                          {}, ["--rom", "1/bios.bin", "--rom-odd", "2/bios.bin"], "1/bios.bin holds the even bytes")
            check_repick(browser, site, folder, fdpt)
            check_copy_and_version(browser, site, folder, fdpt)
            check_listing(browser, site, folder, downloads, fdpt, "a 1 MiB flash image", ["flash1m.rom"], {},
                          ["--rom", "flash1m.rom"], "read as a ROM dump (no drive vector designates")
            check_listing(browser, site, folder, downloads, fdpt, "an LH5-packed image", ["packed.bin"], {},
                          ["--rom", "packed.bin"])
            check_listing(browser, site, folder, downloads, fdpt, "a recovery set", ["1007.BI1", "1007.BIO"], {},
                          ["--rom", "1007.BIO"], "1007.BIO and the pieces it names", save_name="1007.BIO")
            check_listing(browser, site, folder, downloads, fdpt, "an option ROM", ["adapter.bin"],
                          {"base": "C800", "layout": "xt"}, ["--rom", "adapter.bin", "--layout", "xt", "--base", "C800"])
            check_listing(browser, site, folder, downloads, fdpt, "a memory image, checksum failing",
                          ["memory-bad-checksum.bin"], {}, ["--memory", "memory-bad-checksum.bin"],
                          "read as a memory image (vector 46h designates a drive entry)")
            check_listing(browser, site, folder, downloads, fdpt, "a small memory image by the switch", ["bare.bin"],
                          {"kind": "memory"}, ["--memory", "bare.bin"],
                          page_words=[("with --table SEG:OFF", "in Table at")],
                          message=[("a ROM dump goes with --rom", "for a ROM dump choose ROM dump under Read as")])
            check_listing(browser, site, folder, downloads, fdpt, "a memory image", ["memory.bin"], {},
                          ["--memory", "memory.bin"], "read as a memory image (vector 41h designates a drive entry)")
            # The bound of a memory image, a machine's conventional memory: one byte less is a ROM dump.
            check_listing(browser, site, folder, downloads, fdpt, "a memory image of 640 KiB", ["memory640k.bin"], {},
                          ["--memory", "memory640k.bin"], "read as a memory image (vector 41h designates a drive entry)",
                          page_words=NO_TABLE_HINT)
            check_message(browser, site, folder, fdpt, "a memory image a byte short of 640 KiB",
                          ["memory640k-short.bin"], {}, ["--rom", "memory640k-short.bin"],
                          [("with --table SEG:OFF", "in Table at")])
            check(browser.evaluate("document.getElementById('used').textContent")
                  == "memory640k-short.bin, read as a ROM dump.",
                  "a memory image a byte short of 640 KiB: read as a ROM dump, its drive vector not asked")
            check_listing(browser, site, folder, downloads, fdpt, "a memory image, my disk 615x4x17",
                          ["memory.bin"], {"fit": "615x4x17"}, ["--memory", "memory.bin", "--fit", "615x4x17"])
            full_page_screenshot(browser, docs / "web-listing.png", 1280)
            full_page_screenshot(browser, docs / "web-listing-phone.png", 390)
            check_listing(browser, site, folder, downloads, fdpt, "an LH5-packed image, my disk 615x4x17", ["packed.bin"],
                          {"fit": "615x4x17"}, ["--rom", "packed.bin", "--fit", "615x4x17"])
            check_fits(browser, "the listing of an LH5-packed image")

            check_message(browser, site, folder, fdpt, "a ROM without a table", ["code.rom"], {}, ["--rom", "code.rom"],
                          [("with --table SEG:OFF", "in Table at")])
            check_message(browser, site, folder, fdpt, "a system BIOS without a table", ["system.rom"], {},
                          ["--rom", "system.rom"], [("with --table SEG:OFF", "in Table at"),
                                                    ("use --memory with", "choose Memory image under Read as, with")])
            check_message(browser, site, folder, fdpt, "an XT table read as AT", ["adapter.bin"], {"base": "C800"},
                          ["--rom", "adapter.bin", "--base", "C800"],
                          [("with --table SEG:OFF", "in Table at"),
                           (r"try --layout xt with --list, or --table (\S+)", r"choose XT under Layout, or give \1 in Table at")])
            check_message(browser, site, folder, fdpt, "a ROM too small", ["short.rom"], {}, ["--rom", "short.rom"])
            check_message(browser, site, folder, fdpt, "a table address that is none", ["bios47.rom"],
                          {"table": "E401"}, ["--rom", "bios47.rom", "--table", "E401"], [("--table", "Table at")])
            check_message(browser, site, folder, fdpt, "a table address outside the ROM", ["bios47.rom"],
                          {"table": "C000:0000"}, ["--rom", "bios47.rom", "--table", "C000:0000"],
                          [("--table", "Table at")])
            check_message(browser, site, folder, fdpt, "my disk 615x4", ["bios47.rom"], {"fit": "615x4"},
                          ["--rom", "bios47.rom", "--fit", "615x4"], [("--fit", "My disk")])
            check_message(browser, site, folder, fdpt, "a flash image at a ROM segment", ["flash1m.rom"],
                          {"base": "C800"}, ["--rom", "flash1m.rom", "--base", "C800"], [("--base", "ROM segment")])
            check_listing(browser, site, folder, downloads, fdpt, "a ROM, its table given", ["bios47.rom"],
                          {"table": "F000:E401"}, ["--rom", "bios47.rom", "--table", "F000:E401"],
                          page_words=[("given with --table", "given in Table at")])
            check_collection(browser, site, folder, downloads, fdpt, "two files of two sizes",
                             ["bios47.rom", "adapter.bin"], ["--", "bios47.rom", "adapter.bin"], "fdpt-files")
            bioses = folder / "bioses"
            for inner, files in (("", ["bios47.rom", "packed.bin", "code.rom", "short.rom", "1007.BIO", "1007.BI1"]),
                                 ("sub", ["adapter.bin", "flash1m.rom"]), ("chips", ["u27-even.bin", "u47-odd.bin"])):
                (bioses / inner).mkdir(parents=True, exist_ok=True)
                for file in files:
                    # The chips by names that tell them apart, so that the folder's listing pairs them.
                    shutil.copy(folder / file, bioses / inner / file.replace("u27-", "bios-").replace("u47-", "bios-"))
            check_collection(browser, site, folder, downloads, fdpt, "a folder", ["bioses"], ["--", "bioses"], "bioses")
            check_collection(browser, site, folder, downloads, fdpt, "a folder dropped", ["bioses"], ["--", "bioses"],
                             "bioses", dropped=True)
            check_collection(browser, site, folder, downloads, fdpt, "a folder, my disk 615x4x17", ["bioses"],
                             ["--fit", "615x4x17", "--", "bioses"], "bioses", {"fit": "615x4x17"})
            browser.evaluate("document.querySelectorAll('#collection tbody tr')[1].click()")
            full_page_screenshot(browser, docs / "web-folder.png", 1280)
            full_page_screenshot(browser, docs / "web-folder-phone.png", 390)
            # The disk changed alone, then the layout, which reads every file again.
            check_collection_change(browser, folder, downloads, fdpt, "the folder, my disk changed to 940x8x17", "fit",
                                    "940x8x17", ["--fit", "940x8x17", "--", "bioses"], "bioses")
            check_collection_change(browser, folder, downloads, fdpt, "the folder, my disk changed to 306x4x17+128",
                                    "fit", "306x4x17+128", ["--fit", "306x4x17+128", "--", "bioses"], "bioses")
            check_collection_change(browser, folder, downloads, fdpt, "the folder, my disk taken away", "fit", "",
                                    ["--", "bioses"], "bioses")
            check_collection_change(browser, folder, downloads, fdpt, "the folder, read as XT", "layout", "xt",
                                    ["--layout", "xt", "--", "bioses"], "bioses")
            check_fits(browser, "a folder's listing")

            check_served(browser, site, folder, downloads, fdpt)

            screen_rows = options.screen_rows
            for transcript, machine, width in (("at_builtin_40", "at", 40), ("retries", "at", 80)):
                keys = (source / "tests/app/transcripts" / (transcript + ".in")).read_text()
                check_dialogue(browser, site, screen_rows, folder, transcript, machine, width, keys)
            check_dialogue(browser, site, screen_rows, folder, "retries, typed on a phone's keyboard", "at", 80,
                           (source / "tests/app/transcripts/retries.in").read_text(), phone=True)
            check_screen_focus(browser, site)
            check_dialogue(browser, site, screen_rows, folder, "broken off", "xt", 80, "N\n\n", with_break=True)
            editing = ["A", "B", "ArrowLeft", "ArrowLeft", "Insert", "Y", "End", "Backspace", "Backspace", "\n",
                       "7", "Escape", "0", "ArrowLeft", "ArrowRight", "\n", "2", "Tab", "\n"]
            check_dialogue(browser, site, screen_rows, folder, "with the editing keys", "at", 80, editing,
                           with_break=True)
            check_dialogue(browser, site, screen_rows, folder, "on a memory image, drive 1 of type 2", None, 80,
                           "Y\n1\n2\n\n\n\n", with_break=True, image=folder / "memory.bin")

            check_dialogue_message(browser, site, folder, fdpt, "on a ROM, found by a scan", "bios47.rom", False,
                                   [("give --table SEG:OFF to use another address", "give another address in Table at")])
            check_dialogue_message(browser, site, folder, fdpt, "on a ROM, its table given", "bios47.rom", False,
                                   table="F000:E401")
            check_dialogue_message(browser, site, folder, fdpt, "on a ROM, a table given outside it", "bios47.rom",
                                   True, [("--table", "Table at")], table="C000:0000")
            check_dialogue_message(browser, site, folder, fdpt, "on a ROM without a table", "code.rom", True,
                                   [("with --table SEG:OFF", "in Table at")])
            check_dialogue_message(browser, site, folder, fdpt, "on a ROM whose table has no place in memory",
                                   "unplaced.bin", True, [("; --list lists it", "; the Listing page lists it")])
            check_dialogue_message(browser, site, folder, fdpt, "on a memory image, a table given", "memory.bin",
                                   True, [("--table with --memory goes with --list",
                                           "Table at is for a ROM dump here; the Listing page takes it for a "
                                           "memory image")], table="F000:E401", kind="memory")
            check_dialogue_message(browser, site, folder, fdpt, "on the built-in AT, a table given", None, True,
                                   [("--table goes with --rom, or with --memory and --list",
                                     "Table at is for a file read as a ROM dump")], table="F000:E401")

            # The screenshot: the AT's dump and its first type, a typed answer being edited in
            # insert mode (the block cursor).
            start_dialogue(browser, site, "at", 80)
            type_keys(browser, "Y\n0\n2\n\n\n")
            browser.wait_until("fdptScreen.waiting()")
            type_keys(browser, "12")
            for key in ("ArrowLeft", "Insert"):
                browser.press(key)
            browser.wait_until("fdptScreen.waiting() && fdptScreen.cursor().insert")
            full_page_screenshot(browser, docs / "web-dialogue.png", 1280)
            full_page_screenshot(browser, docs / "web-dialogue-phone.png", 390)
            check_fits(browser, "the dialogue")
            check_page_words(browser, site)
    print(f"{len(failures)} of the checks failed" if failures else "every check passed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
