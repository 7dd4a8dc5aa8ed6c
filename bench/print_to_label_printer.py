#!/usr/bin/env python3
"""From Print clicked (the button let go) in quenlap's dialog until the printer's output is
complete in the spool, for the sample label on a 203 dpi Zebra ZPL queue (CUPS's own driver, the
capture backend of the tests), beside `lp` of quenlap-render's PDF of the same label to the same
queue. Alternating runs under a private X server; prints the medians and their ratio. Needs root
(it adds a CUPS queue).
  bench/print_to_label_printer.py [--runs 11]
"""
import argparse
import os
import pathlib
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = pathlib.Path(__file__).resolve().parent.parent
sys.path.insert(0, str(HERE / "tests" / "e2e"))
os.environ.setdefault("QUENLAP_BIN", str(HERE / "build/src/quenlap"))
os.environ.setdefault("QUENLAP_RENDER_BIN", str(HERE / "build/tools/quenlap-render"))

from label_server import Answer, LabelServer  # noqa: E402
from quenlap_e2e import Installed, PrintSystem, Xvfb, finish, render  # noqa: E402

SAMPLE = HERE / "tools" / "sample"
QUEUE = "BenchZpl203"


def wait_for_output(folder, before, timeout=30):
    """The moment the backend has renamed a new job's output into place."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if len(list(folder.glob("job-*.pdf"))) > before:
            return time.monotonic()
        time.sleep(0.002)
    raise RuntimeError("no output in the spool")


def window_size(wid, env):
    shown = subprocess.run(["xdotool", "getwindowgeometry", "--shell", wid], env=env,
                           capture_output=True, text=True, check=True).stdout
    values = dict(line.split("=", 1) for line in shown.split())
    return int(values["WIDTH"]), int(values["HEIGHT"])


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--runs", type=int, default=11)
    args = parser.parse_args()

    template = (SAMPLE / "templates" / "label.fr3").read_bytes()
    record = (SAMPLE / "records" / "1001.json").read_bytes()
    scratch = pathlib.Path(tempfile.mkdtemp(prefix="quenlap-print-bench-"))
    pdf = scratch / "label.pdf"
    (scratch / "label.fr3").write_bytes(template)
    (scratch / "record.json").write_bytes(record)
    code, err = render(scratch / "label.fr3", scratch / "record.json", pdf, "--dpi", "203")
    if code != 0:
        sys.exit("quenlap-render: " + err)

    def answer(request):
        if request.target.endswith(".fr3"):
            return Answer(body=template)
        return Answer(headers=(("Content-Type", "application/json"),), body=record)

    x = Xvfb()
    cups = PrintSystem(queues=(), default=None, drivers={
        QUEUE: ("drv:///sample.drv/zebra.ppd", ["PageSize=w144h72", "Resolution=203dpi"], False)})
    server = LabelServer(answer)
    app = Installed()
    spool = cups.queues[QUEUE]
    env = {**os.environ, "DISPLAY": x.display}
    times = {"quenlap": [], "lp": []}
    try:
        for _ in range(args.runs):
            # quenlap: the dialog is up and its printer list filled before Print is clicked (a
            # key would add GTK's quarter second of showing the button pressed). A button acts
            # when it is let go: the clock starts then. It is held a tenth of a second first, as
            # a hand holds it; xdotool's click lets go after 12 ms, while GTK is still drawing
            # the pressed button, and GTK reads the release only once that frame is done.
            process = app.start("--", "lbl://127.0.0.1:%d/1001/label.fr3?userid=bench" % server.port,
                                display=x.display, env={"LPDEST": QUEUE})
            wid = x.find_window("Print label")
            time.sleep(1.0)
            width, height = window_size(wid, env)
            subprocess.run(["xdotool", "mousemove", "--window", wid, str(width - 56),
                            str(height - 30)], env=env, check=True)
            before = len(list(spool.glob("job-*.pdf")))
            subprocess.run(["xdotool", "mousedown", "1"], env=env, check=True)
            time.sleep(0.1)
            start = time.monotonic()
            subprocess.run(["xdotool", "mouseup", "1"], env=env, check=True)
            times["quenlap"].append(wait_for_output(spool, before) - start)
            if finish(process)[0] != 0:
                sys.exit("the label job failed")
            # lp of the same label's PDF.
            before = len(list(spool.glob("job-*.pdf")))
            start = time.monotonic()
            subprocess.run(["lp", "-d", QUEUE, "-o", "PageSize=w144h72", str(pdf)],
                           check=True, capture_output=True)
            times["lp"].append(wait_for_output(spool, before) - start)
    finally:
        app.remove()
        server.stop()
        cups.stop()
        x.stop()
        shutil.rmtree(scratch, ignore_errors=True)
    medians = {k: statistics.median(v) * 1000 for k, v in times.items()}
    print("runs: %d each, alternating" % args.runs)
    print("Print clicked -> ZPL in the spool: %.1f ms median" % medians["quenlap"])
    print("lp of quenlap-render's PDF -> ZPL in the spool: %.1f ms median" % medians["lp"])
    print("ratio: %.2f" % (medians["quenlap"] / medians["lp"]))
    for name, runs in times.items():
        print("%s, each run (ms): %s" % (name, " ".join("%.0f" % (t * 1000) for t in runs)))


if __name__ == "__main__":
    main()
