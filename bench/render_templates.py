#!/usr/bin/env python3
"""Renders every template under the given folders with quenlap-render, as a template author
would: the time of each (best of three), whether it ended well, and what the engine said it does
not support. Ends with 1 when a render crashed or took a second or more.
  bench/render_templates.py [--render build/tools/quenlap-render] FOLDER...
"""
import argparse
import json
import pathlib
import subprocess
import sys
import tempfile
import time

RECORD = {"pat_firstname": "Jos\u00e9", "pat_lastname": "N\u00fa\u00f1ez", "age": "45",
          "study_date": "2023-05-17", "usr_firstname": "Ana", "usr_lastname": "G\u00f3mez",
          "proc_desc": "RESONANCIA MAGNETICA DE RODILLA", "rep_euid": "RM-2026-004517",
          "pat_iuid": "HC-778812", "rep_modality": "MR"}
UNSUPPORTED = "does not support"


def main():
    here = pathlib.Path(__file__).resolve().parent.parent
    parser = argparse.ArgumentParser()
    parser.add_argument("--render", default=str(here / "build/tools/quenlap-render"))
    parser.add_argument("folders", nargs="+")
    args = parser.parse_args()

    templates = sorted(p for f in args.folders for p in pathlib.Path(f).rglob("*.fr3"))
    failed = unsupported = 0
    with tempfile.TemporaryDirectory() as scratch:
        record = pathlib.Path(scratch) / "record.json"
        record.write_text(json.dumps(RECORD), encoding="utf-8")
        for template in templates:
            times = []
            for _ in range(3):
                start = time.perf_counter()
                result = subprocess.run(
                    [args.render, str(template), str(record), "-o", str(pathlib.Path(scratch) / "out.pdf")],
                    capture_output=True, text=True, errors="replace")
                times.append(time.perf_counter() - start)
            lines = result.stderr.splitlines()
            said = [lines[i + 1] for i, line in enumerate(lines[:-1]) if UNSUPPORTED in line]
            crashed = result.returncode < 0 or result.returncode == 4
            slow = min(times) >= 1.0
            failed += crashed or slow
            unsupported += bool(said)
            others = [line for i, line in enumerate(lines)
                      if UNSUPPORTED not in line and (i == 0 or UNSUPPORTED not in lines[i - 1])]
            if result.returncode and others:
                said.append(others[0].removeprefix("quenlap-render: "))
            print("%-55s %5.0f ms  exit %3d  %s%s" % (
                template, min(times) * 1000, result.returncode,
                "CRASHED " if crashed else "SLOW " if slow else "", "; ".join(said)))
    print("%d templates, %d report something unsupported, %d crashed or took 1 s or more"
          % (len(templates), unsupported, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
