"""Reads a listing's JSON from stdin as a strict UTF-8 JSON text, checks that it has exactly the
listing's keys and that every decoded field agrees with its bytes (decoded here on their own),
then prints repr() of the expression in argv[1], evaluated with `doc` the listing and `names`
the further arguments as the listing should write them (file names, bytes that are not UTF-8
replaced by U+FFFD). Exit status 1 with the reason on stderr when a check fails."""
import json
import os
import re
import sys


def fail(why):
    print(why, file=sys.stderr)
    sys.exit(1)


def keys(obj, expected, where):
    if not isinstance(obj, dict) or set(obj) != set(expected):
        fail(f"{where}: keys {sorted(obj) if isinstance(obj, dict) else type(obj)} != {sorted(expected)}")


def integer(value, where, low=0, high=2**64):
    if type(value) is not int or not low <= value <= high:
        fail(f"{where}: {value!r} is not an integer {low}..{high}")


def address(obj, where):
    if not isinstance(obj["address"], str) or not re.fullmatch(r"[0-9A-F]{4}:[0-9A-F]{4}", obj["address"]):
        fail(f"{where}: address {obj['address']!r}")
    segment, offset = (int(part, 16) for part in obj["address"].split(":"))
    if obj["linear"] != segment * 16 + offset:
        fail(f"{where}: linear {obj['linear']} is not {obj['address']}")


def word(b, at):
    return b[at] | b[at + 1] << 8


def capacity(cylinders, heads, sectors):
    return max(cylinders - 1, 0) * heads * sectors * 512


def decoded(b, layout):
    if layout == "at":
        return {"cylinders": word(b, 0), "heads": b[2], "write_precompensation": word(b, 5),
                "control": b[8], "landing_zone": word(b, 12), "sectors_per_track": b[14],
                "capacity": capacity(word(b, 0), b[2], b[14])}
    return {"cylinders": word(b, 0), "heads": b[2], "reduced_write_current": word(b, 3),
            "write_precompensation": word(b, 5), "ecc_burst": b[7], "control": b[8],
            "standard_timeout": b[9], "format_timeout": b[10], "check_timeout": b[11],
            "sectors_per_track": 17, "capacity": capacity(word(b, 0), b[2], 17)}


def translated(b, layout):
    if layout != "at" or b[3] != 0xA0:
        return None
    return {"logical": {"cylinders": word(b, 0), "heads": b[2], "sectors_per_track": b[14]},
            "physical": {"cylinders": word(b, 9), "heads": b[11], "sectors_per_track": b[4]},
            "checksum_ok": sum(b) % 256 == 0}


def entry_bytes(obj, where):
    b = obj["bytes"]
    if not isinstance(b, list) or len(b) != 16:
        fail(f"{where}: bytes {b!r}")
    for value in b:
        integer(value, where, 0, 255)
    return b


def entry_geometry(b, layout):
    return (word(b, 0), b[2], b[14] if layout == "at" else 17)


def entry_fit(disk, b, layout):
    """("exact" | "usable" | "none", unused bytes) of one entry, from the rules on their own."""
    cylinders, heads, sectors = entry_geometry(b, layout)
    if disk["cylinders"] is None:
        size, cap = disk["bytes"], capacity(cylinders, heads, sectors)
        near = size % 512 == 0 and cap < size <= cap + heads * sectors * 512
        return ("exact" if cap == size or near else "none", None)
    if (cylinders, heads, sectors) == (disk["cylinders"], disk["heads"], disk["sectors_per_track"]):
        return ("exact", None)
    if (heads, sectors) == (disk["heads"], disk["sectors_per_track"]) and cylinders < disk["cylinders"]:
        whole = capacity(disk["cylinders"], disk["heads"], disk["sectors_per_track"])
        return ("usable", whole - capacity(cylinders, heads, sectors))
    return ("none", None)


def check_fit(doc):
    """The fit answers what the table and drives of the same listing say."""
    fit, layout = doc["fit"], doc["layout"]
    keys(fit, ["disk", "exact", "usable", "precompensation_differs", "free", "drives"], "fit")
    disk = fit["disk"]
    keys(disk, ["cylinders", "heads", "sectors_per_track", "precompensation", "source", "file", "bytes",
                "checksum_ok"], "fit disk")
    if disk["source"] not in ("given", "vhd", "mbr", "size"):
        fail(f"fit source {disk['source']!r}")
    if (disk["cylinders"] is None) != (disk["source"] == "size"):
        fail("fit: a geometry exactly when the source is not the size")
    if (disk["checksum_ok"] is None) != (disk["source"] != "vhd"):
        fail("fit: a footer checksum exactly for a VHD")
    entries = doc["table"]["entries"] if doc["table"] else []
    free = [e["type"] for e in entries if e["bytes"] == [0] * 16]
    if layout == "at" and fit["free"] != free or not set(free) <= set(fit["free"]):
        fail(f"fit: free {fit['free']} for reserved {free}")
    fits = [(e["type"], entry_fit(disk, e["bytes"], layout)) for e in entries if e["type"] not in fit["free"]]
    exact = [t for t, (kind, _) in fits if kind == "exact"]
    if fit["exact"] != exact:
        fail(f"fit: exact {fit['exact']} != {exact}")
    usable = sorted(((unused, t) for t, (kind, unused) in fits if kind == "usable"))
    if fit["usable"] != [{"type": t, "unused_bytes": unused} for unused, t in usable]:
        fail(f"fit: usable {fit['usable']} != {usable}")
    precompensation = disk["precompensation"]
    differs = [e["type"] for e in entries if e["type"] in exact and precompensation is not None and
               word(e["bytes"], 5) != precompensation]
    if fit["precompensation_differs"] != differs:
        fail(f"fit: precompensation differs {fit['precompensation_differs']} != {differs}")
    drives = [d for d in doc["drives"] if d["address"] != "0000:0000"]
    expected = [{"drive": d["drive"], "fit": kind, "unused_bytes": unused}
                for d in drives for kind, unused in [entry_fit(disk, d["bytes"], layout)]]
    if fit["drives"] != expected:
        fail(f"fit: drives {fit['drives']} != {expected}")


def container(obj, where):
    keys(obj, ["format", "module", "module_offset", "file_offset", "layout"], where)
    if obj["layout"] not in (None, "straight", "halves-swapped"):
        fail(f"{where}: layout {obj['layout']!r}")
    formats = (None, "lha-members", "bios-directory", "dated-chain", "dated-directory", "lh5-streams", "bcp",
               "bcp-segments", "recovery-set", "nibble-lz")
    if obj["format"] not in formats:
        fail(f"{where}: format {obj['format']!r}")
    if (obj["format"] is None) != (obj["module"] is None) or (obj["module"] is None) != (obj["module_offset"] is None):
        fail(f"{where}: a module has a format, a name and an offset, or none of them")
    for key in ("module_offset", "file_offset"):
        if obj[key] is not None:
            integer(obj[key], where)


MODEL_NAMES = {0xFF: "PC", 0xFE: "XT", 0xFD: "PCjr", 0xFC: "AT", 0xFB: "XT", 0xFA: "PS/2 Model 30",
               0xF9: "Convertible", 0xF8: "PS/2 Model 80"}


def check_bios(bios):
    keys(bios, ["date", "model", "model_name", "name"], "bios")
    date = bios["date"]
    if date is not None and not (isinstance(date, str) and re.fullmatch(r"(0[1-9]|1[0-2])/(0[1-9]|[12][0-9]|3[01])/[0-9]{2}", date)):
        fail(f"bios date {date!r}")
    if bios["model"] is not None:
        integer(bios["model"], "bios model", 0, 255)
    if bios["model_name"] != (None if bios["model"] is None else MODEL_NAMES.get(bios["model"])):
        fail(f"bios model_name {bios['model_name']!r} for {bios['model']!r}")
    name = bios["name"]
    if name is not None and not (isinstance(name, str) and 0 < len(name) <= 80 and "BIOS" in name and " " in name
                                 and name == name.strip(" ") and all(" " <= c <= "~" for c in name)):
        fail(f"bios name {name!r}")


def check(doc):
    top = ["source", "bios", "layout", "drives", "notes", "table"] + (["reason"] if doc.get("table", 1) is None else [])
    keys(doc, top + (["file"] if "file" in doc else []) + (["fit"] if "fit" in doc else []), "listing")
    if not all(isinstance(note, str) for note in doc["notes"]):
        fail("notes")
    if doc["table"] is None and not isinstance(doc["reason"], str):
        fail("reason")
    keys(doc["source"], ["kind", "files"], "source")
    check_bios(doc["bios"])
    if doc["source"]["kind"] not in ("built-in-at", "built-in-xt", "memory", "rom"):
        fail(f"source kind {doc['source']['kind']!r}")
    if not all(isinstance(name, str) for name in doc["source"]["files"]):
        fail("file names")
    layout = doc["layout"]
    if layout not in ("at", "xt"):
        fail(f"layout {layout!r}")
    for index, drive in enumerate(doc["drives"]):
        where = f"drive {index}"
        keys(drive, ["drive", "vector", "address", "linear", "present", "type", "bytes", "entry", "translated"],
             where)
        if (drive["drive"], drive["vector"]) not in ((0, 65), (1, 70)):
            fail(f"{where}: drive and vector")
        address(drive, where)
        if drive["present"] is not (drive["address"] != "0000:0000"):
            fail(f"{where}: present {drive['present']!r} for {drive['address']}")
        if drive["type"] is not None:
            integer(drive["type"], where, 0, 255)
        b = entry_bytes(drive, where)
        if drive["entry"] != decoded(b, layout):
            fail(f"{where}: entry {drive['entry']} != {decoded(b, layout)}")
        if drive["translated"] != translated(b, layout):
            fail(f"{where}: translated {drive['translated']} != {translated(b, layout)}")
    if "fit" in doc:
        check_fit(doc)
    table = doc["table"]
    if table is None:
        return
    keys(table, ["address", "linear", "found", "container", "others", "entries"], "table")
    if table["address"] is not None or table["linear"] is not None:
        address(table, "table")
    container(table["container"], "table container")
    for index, other in enumerate(table["others"]):
        keys(other, ["address", "linear", "types", "container"], f"other table {index}")
        if other["address"] is not None:
            address(other, f"other table {index}")
        integer(other["types"], f"other table {index}", 1, 255)
        container(other["container"], f"other table {index} container")
    if table["found"] not in ("built-in", "given", "scan"):
        fail(f"found {table['found']!r}")
    first = 1 if layout == "at" else 0
    for index, entry in enumerate(table["entries"]):
        where = f"table entry {index}"
        keys(entry, ["type", "bytes", "entry", "reserved"], where)
        if entry["type"] != first + index:
            fail(f"{where}: type {entry['type']}")
        b = entry_bytes(entry, where)
        if entry["entry"] != decoded(b, layout):
            fail(f"{where}: entry {entry['entry']} != {decoded(b, layout)}")
        if entry["reserved"] is not (layout == "at" and b == [0] * 16):
            fail(f"{where}: reserved {entry['reserved']!r}")


# One listing, or JSON Lines of a collection (then `doc` is the list of them): each line a
# listing with its "file", or a file that could not be read, {"file", "error"}.
text = sys.stdin.buffer.read()
try:
    if text.startswith(b"{\n"):
        doc = json.loads(text.decode("utf-8"))
        check(doc)
    else:
        doc = [json.loads(line.decode("utf-8")) for line in text.split(b"\n")[:-1]]
        if text and not text.endswith(b"\n"):
            fail("the last line does not end")
        for line in doc:
            if "error" in line:
                keys(line, ["file", "error"], "unread file")
            else:
                if not isinstance(line.get("file"), str):
                    fail("a line without its file")
                check(line)
except ValueError as error:
    fail(f"not JSON in UTF-8: {error}")
names = [os.fsencode(name).decode("utf-8", "replace") for name in sys.argv[2:]]
print(repr(eval(sys.argv[1])))
