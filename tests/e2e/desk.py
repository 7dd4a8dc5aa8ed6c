"""A desk as a user has one: a scratch home, a private X server, a capture queue of the test's own
(picked with LPDEST, the machine's default printer left alone) and the label server on loopback."""
import os
import pathlib
import shutil
import subprocess
import tempfile
import time

from label_server import Answer, LabelServer
from quenlap_e2e import PrintSystem, Xvfb
from test_printing import RECORD, label

PATIENT = "Jos\u00e9 N\u00fa\u00f1ez"  # the record's names, as the label prints them


class CaptureQueue(PrintSystem):
    """One capture queue; waits for and cancels only its own jobs, as cupsd may serve others."""

    def __init__(self, name):
        super().__init__(queues=(name,), default=None)
        self.name = name

    def jobs(self, timeout=20):
        deadline = time.monotonic() + timeout
        while self._lpstat("-o", self.name).strip() and time.monotonic() < deadline:
            time.sleep(0.1)
        return super().jobs(self.name, timeout=0)

    def clear(self):
        subprocess.run(["cancel", "-a", "-x", self.name], capture_output=True)
        for f in self.queues[self.name].iterdir():
            f.unlink()

    def texts(self):
        """The text of each captured job, as pdftotext reads it."""
        return [subprocess.run(["pdftotext", str(pdf), "-"], capture_output=True, text=True,
                               check=True).stdout for pdf, _ in self.jobs()]


def label_answer(request):
    """The sample label for a template request, the record for the record request."""
    if request.target.endswith(".fr3"):
        return Answer(body=label())
    return Answer(headers=(("Content-Type", "application/json"),), body=RECORD)


class Desk:
    """Everything is removed again through `test`'s cleanups."""

    def __init__(self, test, queue, answer=label_answer):
        self.x = Xvfb()
        test.addCleanup(self.x.stop)
        self.cups = CaptureQueue(queue)
        test.addCleanup(self.cups.stop)
        self.home = pathlib.Path(tempfile.mkdtemp(prefix="quenlap-home-"))
        test.addCleanup(shutil.rmtree, self.home, True)
        self.server = LabelServer(answer)
        test.addCleanup(self.server.stop)
        self.env = {k: v for k, v in os.environ.items() if not k.startswith("XDG_")}
        self.env.update(HOME=str(self.home), DISPLAY=self.x.display, NO_AT_BRIDGE="1",
                        LPDEST=queue)

    @property
    def origin(self):
        return "http://127.0.0.1:%d" % self.server.port

    def link(self, rest):
        return "lbl://127.0.0.1:%d/%s" % (self.server.port, rest)

    def run(self, *command):
        """Exit code and standard output and error together."""
        result = subprocess.run(command, env=self.env, capture_output=True, text=True,
                                timeout=120)
        return result.returncode, result.stdout + result.stderr

    def handler(self):
        return self.run("xdg-mime", "query", "default", "x-scheme-handler/lbl")[1].strip()

    def confirm_print_dialog(self):
        """Presses Return in the print dialog until it has closed (the printer list fills in just
        after it maps); False when no dialog appeared or it stayed."""
        wid = self.x.find_window("Print label")
        if wid is None:
            return False
        display = {**os.environ, "DISPLAY": self.x.display}
        for _ in range(20):
            subprocess.run(["xdotool", "windowfocus", "--sync", wid, "key", "--clearmodifiers",
                            "Return"], env=display, capture_output=True)
            time.sleep(1)
            shown = subprocess.run(
                ["xdotool", "search", "--onlyvisible", "--name", "^Print label$"], env=display,
                capture_output=True, text=True).stdout.split()
            if wid not in shown:
                return True
        return False
