#!/usr/bin/env python3
"""Compatibility survey: renders every template under the folders once with quenlap-render and
counts, per feature the engine says it does not support, how many templates use it and in how
many of the folders right under a surveyed one (a survey set keeps one folder a repository).
  bench/survey.py [--jobs 2] [--json OUT.json] FOLDER...
  bench/survey.py --compare BEFORE.json AFTER.json
quenlap-render only has the label record table (FR1, one row): a template whose data-set list
names other data sets prepares no page. So each template is rendered from a copy in which every
data set it names is FR1 (and FR1 is listed where the template lists none); its fields are then
missing, which the engine says and shows as 0. --as-written renders the templates unchanged.
Refusals (a template reading local files, running programs or holding database queries) are
counted apart. A template that inherits from a parent it does not name (the owning program chose
it), and names a script uses that its template does not declare (variables the owning program
adds), count among the other problems, not as features. Crashes (a signal, or exit 4) and renders
of 1 s or more are listed with the command that repeats them.
Ends with 1 when a render crashed.
"""
import argparse
import collections
import concurrent.futures
import json
import pathlib
import re
import shlex
import shutil
import subprocess
import sys
import tempfile
import time

HERE = pathlib.Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))
from render_templates import RECORD  # noqa: E402  the record the label job would fetch

TABLE = "FR1"
PREFIX = "quenlap-render: "
LEFT_OUT = "does not support; it is left out:"
SLOW = 1.0
TIMEOUT = 120
DATASET_ATTR = re.compile(rb'\b(DataSet(?:Name)?)="([^"]+)"')
PROP_DATA = re.compile(rb'\bPropData="([0-9A-Fa-f]+)"')
# A data-set list item as older designers stream it into PropData: a string of attributes.
STREAMED_ITEM = re.compile(rb'(\x06.|\x0c.{4})((?: DataSet(?:Name)?="[^"]*")+)', re.DOTALL)


def streamed_items(blob):
    """The data-set list items streamed in a PropData blob, their length prefix checked."""
    for m in STREAMED_ITEM.finditer(blob):
        size = m.group(1)[1] if m.group(1)[0] == 6 else int.from_bytes(m.group(1)[1:], "little")
        if size == len(m.group(2)):
            yield m


def point_at_table(data):
    """The template with every data set it names replaced by the label record table."""
    table = TABLE.encode()
    names = {m.group(2) for m in DATASET_ATTR.finditer(data)}
    for p in PROP_DATA.finditer(data):
        for m in streamed_items(bytes.fromhex(p.group(1).decode())):
            names |= {a.group(2) for a in DATASET_ATTR.finditer(m.group(2))}
    names.discard(table)
    if not names:
        return data, 0

    def restream(p):
        blob = bytes.fromhex(p.group(1).decode())
        out, at = b"", 0
        for m in streamed_items(blob):
            text = DATASET_ATTR.sub(lambda a: a.group(1) + b'="' + table + b'"', m.group(2))
            size = (bytes([6, len(text)]) if len(text) < 256 and m.group(1)[0] == 6
                    else b"\x0c" + len(text).to_bytes(4, "little"))
            out += blob[at:m.start()] + size + text
            at = m.end()
        return b'PropData="' + (out + blob[at:]).hex().upper().encode() + b'"'

    listed = b"<Datasets" in data or any(
        any(True for _ in streamed_items(bytes.fromhex(p.group(1).decode())))
        for p in PROP_DATA.finditer(data))
    data = PROP_DATA.sub(restream, data)
    data = DATASET_ATTR.sub(lambda m: m.group(1) + b'="' + table + b'"', data)
    if not listed:
        # Bands name data sets that the report does not list: list the table for them.
        data = re.sub(rb"(<TfrxReport\b[^>]*?)(/?)>", lambda m: m.group(0) if m.group(2) else
                      m.group(1) + b'><Datasets><item DataSet="' + table + b'" DataSetName="' +
                      table + b'"/></Datasets>', data, count=1)
    alias = b"|".join(re.escape(n) for n in sorted(names, key=len, reverse=True))
    # References in texts and scripts: Name."Field", with the quote as written in XML.
    data = re.sub(rb'(?<![\w.])(?:' + alias + rb')(\s*\.\s*(?:&quot;|&#34;|"))',
                  table + rb'\1', data, flags=re.IGNORECASE)
    return data, len(names)


def messages(stderr):
    """The engine's messages, each as its lines (a message goes on until the next prefix)."""
    out = []
    for line in stderr.splitlines():
        if line.startswith(PREFIX):
            out.append([line[len(PREFIX):]])
        elif out:
            out[-1].append(line)
    return out


def shape(text):
    """A problem without its names, numbers and scratch folders, so that like problems count
    together."""
    text = re.sub(r" \(\d+ times\)$", "", text)
    text = re.sub(re.escape(tempfile.gettempdir()) + r"/tmp\w+/", "…/", text)
    return re.sub(r"\d+", "N", re.sub(r'"[^"]*"', '"…"', text))[:110]


OBJECT_NAME = re.compile(rb'<(\w+)\s[^>]*?\bName="([^"]+)"')


def kinds_of(data):
    """The template's objects by lower-case name, with their kinds."""
    kinds = {m.group(2).decode(errors="replace").lower(): m.group(1).decode()
             for m in OBJECT_NAME.finditer(data)}
    kinds[TABLE.lower()] = "(data set)"
    return kinds


def script_name(name, kinds):
    """A name the script uses, its first part named by the kind of object it is."""
    head, dot, rest = name.partition(".")
    kind = kinds.get(head.lower())
    return (kind + dot + rest) if kind else name


def classify(stderr, kinds=None):
    """(unsupported features, refusals, other problems) named by one render's messages."""
    kinds = kinds or {}
    unsupported, refused, other = set(), set(), set()
    for lines in messages(stderr):
        i = 0
        while i < len(lines):
            line = lines[i]
            i += 1
            if line.endswith(LEFT_OUT):
                # One item on the next line, or lines of objects and properties.
                first = True
                while i < len(lines):
                    item = lines[i]
                    if item.startswith("objects: "):
                        unsupported.update("object " + n for n in item[9:].split(", "))
                    elif item.startswith("properties: "):
                        unsupported.update("property " + n for n in item[12:].split(", "))
                    elif first:
                        unsupported.add(re.sub(r" \(.*\)$", "", item))
                        i += 1
                        break
                    else:
                        break
                    first = False
                    i += 1
                continue
            if re.match(r"The script uses .+? \(line \d+\), which the template does not declare",
                        line):
                # A variable the program that owns the template adds: no feature we lack.
                other.add("The script uses a name the template does not declare")
            elif m := re.match(r"The script uses (.+?) \(line \d+\), which is not supported", line):
                unsupported.add("script: " + script_name(m.group(1), kinds))
            elif m := re.match(r"Scripts in (.+) are not supported", line):
                unsupported.add("script language " + m.group(1))
            elif m := re.search(r"the barcode kind (\S+) is not supported", line):
                unsupported.add("barcode kind " + m.group(1))
            elif m := re.match(r"The report's script does not compile: line \d+, column \d+: "
                               r"(.*?)\.?$", line):
                # The designer's own scripts compiled where they were made: what ours does not
                # read counts as missing from the engine.
                text = m.group(1)
                unsupported.add("script: " + text if "is not supported" in text else
                                "script that does not compile: " + text)
            elif m := re.match(r"The template's database components? (.+) (?:is|are) not used", line):
                for name in re.split(r", | and ", m.group(1)):
                    refused.add("database component " + kinds.get(name.lower(), name))
            elif "a template may not read local files" in line:
                refused.add("local file: picture")
            elif m := re.search(r"The script calls (.+?) \(line \d+\): a template may not", line):
                refused.add("script call " + script_name(m.group(1), kinds))
            elif line.startswith("While ") or not line or re.fullmatch(r"and \d+ more\.", line):
                continue
            else:
                other.add(shape(line))
    return sorted(unsupported), sorted(refused), sorted(other)


PARENT = re.compile(rb'\bParentReport="([^"]*)"')


def write_pointed(template, folder):
    """The template pointed at the table, written into `folder` under its own name with the
    parents it inherits from beside it (as the engine looks for them), pointed alike; the
    path and how many data sets were pointed, or (template, 0) when nothing changed."""
    data = template.read_bytes()
    rewritten, pointed = point_at_table(data)
    if rewritten == data:
        return template, 0
    folder.mkdir(parents=True, exist_ok=True)
    path = folder / template.name
    path.write_bytes(rewritten)
    for _ in range(4):  # the engine follows at most four levels
        m = PARENT.search(data)
        name = re.split(r"[\\/]", m.group(1).decode(errors="replace"))[-1] if m else ""
        parent = template.parent / name
        if not name or not parent.is_file() or (folder / name).exists():
            break
        data = parent.read_bytes()
        (folder / name).write_bytes(point_at_table(data)[0])
    return path, pointed


def render(render_bin, template, number, record, scratch, as_written):
    data = template.read_bytes()
    pointed = 0
    path = template
    if not as_written:
        path, pointed = write_pointed(template, scratch / str(number))
    out = scratch / ("%d.pdf" % number)
    start = time.perf_counter()
    try:
        result = subprocess.run([render_bin, str(path), str(record), "-o", str(out)],
                                capture_output=True, text=True, errors="replace", timeout=TIMEOUT)
        code, stderr = result.returncode, result.stderr
    except subprocess.TimeoutExpired as e:
        code, stderr = None, (e.stderr or b"").decode(errors="replace")
    seconds = time.perf_counter() - start
    # Our PDF writer's file, or cairo's where ours left the drawing to it.
    pdf = out.read_bytes() if out.is_file() else b""
    writer = "ours" if b"/Producer (Quenlap)" in pdf else "cairo" if pdf else None
    out.unlink(missing_ok=True)
    shutil.rmtree(scratch / str(number), ignore_errors=True)
    unsupported, refused, other = classify(stderr, kinds_of(data))
    return {"exit": code, "seconds": round(seconds, 3), "data_sets_pointed": pointed,
            "pdf_writer": writer,
            "unsupported": unsupported, "refused": refused, "other": other,
            "crashed": code is not None and (code < 0 or code == 4), "timed_out": code is None}


def repeat_command(render_bin, template, as_written, keep, record):
    """A command that repeats the render; the rewritten copy is kept in `keep`."""
    path = template
    if not as_written:
        path = write_pointed(template, keep / template.parent.name)[0]
    kept_record = keep / "record.json"
    if not kept_record.exists():
        keep.mkdir(parents=True, exist_ok=True)
        kept_record.write_bytes(record.read_bytes())
    return " ".join(shlex.quote(str(a)) for a in
                    [render_bin, path, kept_record, "-o", "/tmp/survey-out.pdf"])


def source_folder(template, folders):
    """The folder right under a surveyed one that holds the template (its source, for a survey
    set laid out one folder a repository)."""
    for f in folders:
        root = pathlib.Path(f).resolve()
        if root in template.parents:
            parts = template.relative_to(root).parts
            return parts[0] if len(parts) > 1 else "."
    return "."


def survey(args):
    templates = sorted({p.resolve() for f in args.folders for p in pathlib.Path(f).rglob("*")
                        if p.name.lower().endswith(".fr3") and p.is_file()})
    if not templates:
        sys.exit("survey: no .fr3 under " + " ".join(args.folders))
    results = {}
    with tempfile.TemporaryDirectory() as tmp:
        scratch = pathlib.Path(tmp)
        record = scratch / "record.json"
        record.write_text(json.dumps(RECORD), encoding="utf-8")
        with concurrent.futures.ThreadPoolExecutor(max_workers=args.jobs) as pool:
            jobs = {pool.submit(render, args.render, t, n, record, scratch, args.as_written): t
                    for n, t in enumerate(templates)}
            for done, job in enumerate(concurrent.futures.as_completed(jobs), 1):
                results[str(jobs[job])] = job.result()
                results[str(jobs[job])]["folder"] = source_folder(jobs[job], args.folders)
                if sys.stderr.isatty():
                    print("\r%d/%d" % (done, len(templates)), end="", file=sys.stderr)
        if sys.stderr.isatty():
            print(file=sys.stderr)
        keep = pathlib.Path(tempfile.gettempdir()) / "survey-repeat"
        for name, r in results.items():
            if r["crashed"] or r["timed_out"] or r["seconds"] >= SLOW:
                r["repeat"] = repeat_command(args.render, pathlib.Path(name),
                                             args.as_written, keep, record)

    report(results, args.top)
    if args.json:
        pathlib.Path(args.json).write_text(json.dumps(
            {"render": args.render, "as_written": args.as_written, "templates": results},
            indent=1, ensure_ascii=False, sort_keys=True), encoding="utf-8")
    return 1 if any(r["crashed"] for r in results.values()) else 0


def table(title, counter, folders, total, top):
    print("\n%s (templates of %d, their share, the folders they are in)" % (title, total))
    for name, n in counter.most_common(top):
        print("%6d  %5.1f%%  %4d  %s" % (n, 100.0 * n / total, len(folders[name]), name))
    if len(counter) > top:
        print("   ... %d more" % (len(counter) - top))


def report(results, top):
    total = len(results)
    features, refusals, others = (collections.Counter() for _ in range(3))
    spelling = {}  # names in any case count together: the script's language ignores case
    folders = collections.defaultdict(set)
    for r in results.values():
        for counter, key in ((features, "unsupported"), (refusals, "refused"), (others, "other")):
            for name in r[key]:
                spelling.setdefault(name.lower(), name)
            names = {spelling[n.lower()] for n in r[key]}
            counter.update(names)
            for name in names:
                folders[name].add(r.get("folder", "."))
    table("Not supported", features, folders, total, top)
    if refusals:
        table("Refused (local files, programs, databases)", refusals, folders, total, top)
    table("Other problems the engine named", others, folders, total, 15)
    crashed = {n: r for n, r in results.items() if r["crashed"] or r["timed_out"]}
    slow = {n: r for n, r in results.items() if r["seconds"] >= SLOW and n not in crashed}
    print("\nCrashed: %d" % len(crashed))
    for name, r in sorted(crashed.items()):
        print("  %s  exit %s%s\n    %s" % (name, r["exit"], " (timed out)" if r["timed_out"]
                                           else "", r["repeat"]))
    print("\nSlower than %g s: %d" % (SLOW, len(slow)))
    for name, r in sorted(slow.items(), key=lambda kv: -kv[1]["seconds"]):
        print("  %6.2f s  %s\n    %s" % (r["seconds"], name, r["repeat"]))
    unsupported = sum(bool(r["unsupported"]) for r in results.values())
    refused = sum(bool(r["refused"]) for r in results.values())
    exits = collections.Counter(r["exit"] for r in results.values())
    writers = collections.Counter(r.get("pdf_writer") for r in results.values())
    pointed = sum(bool(r["data_sets_pointed"]) for r in results.values())
    print("\n%d templates (%d with data sets pointed at %s): %d (%.1f%%) report something not "
          "supported, %d refused something, %d crashed, %d took %g s or more; exit codes %s"
          % (total, pointed, TABLE, unsupported, 100.0 * unsupported / total, refused,
             len(crashed), len(slow), SLOW,
             ", ".join("%s: %d" % (k, v) for k, v in sorted(exits.items(), key=str))))
    print("PDFs written by our writer: %d; by cairo, where ours could not: %d"
          % (writers["ours"], writers["cairo"]))


def compare(before_path, after_path):
    before = json.loads(pathlib.Path(before_path).read_text(encoding="utf-8"))["templates"]
    after = json.loads(pathlib.Path(after_path).read_text(encoding="utf-8"))["templates"]
    changed = 0
    for name in sorted(set(before) | set(after)):
        a, b = before.get(name), after.get(name)
        if a is None or b is None:
            print("%s: only in %s" % (name, before_path if b is None else after_path))
            changed += 1
            continue
        notes = []
        if a["exit"] != b["exit"]:
            notes.append("exit %s -> %s" % (a["exit"], b["exit"]))
        for key in ("unsupported", "refused", "other"):
            gone = sorted(set(a[key]) - set(b[key]))
            new = sorted(set(b[key]) - set(a[key]))
            notes += ["%s no longer: %s" % (key, g) for g in gone]
            notes += ["%s now: %s" % (key, n) for n in new]
        if (a["seconds"] >= SLOW) != (b["seconds"] >= SLOW):
            notes.append("%.2f s -> %.2f s" % (a["seconds"], b["seconds"]))
        if notes:
            changed += 1
            print(name + "\n    " + "\n    ".join(notes))
    print("%d of %d templates changed" % (changed, len(set(before) | set(after))))
    return 0


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--render", default=str(HERE.parent / "build/tools/quenlap-render"))
    parser.add_argument("--jobs", type=int, choices=(1, 2), default=2,
                        help="renders at once (the machine is shared: 2 at most)")
    parser.add_argument("--json", metavar="OUT", help="write each template's result to OUT")
    parser.add_argument("--compare", nargs=2, metavar=("BEFORE", "AFTER"),
                        help="print the templates whose result changed between two --json runs")
    parser.add_argument("--as-written", action="store_true",
                        help="render the templates unchanged, their data sets as they are")
    parser.add_argument("--top", type=int, default=40, help="rows of the feature table")
    parser.add_argument("folders", nargs="*")
    args = parser.parse_args()
    if args.compare:
        return compare(*args.compare)
    if not args.folders:
        parser.error("give folders of templates, or --compare")
    return survey(args)


if __name__ == "__main__":
    sys.exit(main())
