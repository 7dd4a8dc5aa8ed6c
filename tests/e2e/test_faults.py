"""Every way a label job meets a fault, one row each, through the built program: the message it
gives (standard error without a display, a box on a desk) with the line under it that names the
step of the job, its exit code, what is left in the template file beside the executable, and that
no print job reached a queue.

Rows without a display run at once, each with its own label server and its own copy of the
program, so the slow ones (a server that never answers, one that trickles) take their time side by
side; rows on a desk run one after another under Xvfb with cupsd."""
import concurrent.futures
import dataclasses
import json
import os
import pathlib
import random
import shutil
import socket
import subprocess
import tempfile
import threading
import time
import unittest

from label_server import Answer, LabelServer
from quenlap_e2e import DeskCase, Installed, finish

# The template an earlier job kept: a download that fails leaves it as it was.
OLD = b'<?xml version="1.0" encoding="utf-8"?>\r\n<TfrxReport Version="6.9.12"/><!-- yesterday -->'
TEMPLATE = (b'<?xml version="1.0" encoding="utf-8"?>\r\n<TfrxReport Version="6.9.12">'
            b'<Datasets><item DataSetName="FR1"/></Datasets>'
            b'<TfrxReportPage Name="Page1" PaperWidth="50.8" PaperHeight="25.4">'
            b'<TfrxMemoView Name="M" Width="180" Height="20" Text="[FR1.&#34;FNAME&#34;]"/>'
            b'</TfrxReportPage></TfrxReport>\r\n')
RECORD = {"pat_firstname": "Jos\u00e9", "pat_lastname": "N\u00fa\u00f1ez", "age": "45",
          "study_date": "2026-12-11", "usr_firstname": "Ana", "usr_lastname": "G\u00f3mez",
          "proc_desc": "RM RODILLA", "rep_euid": "RM-1", "pat_iuid": "HC-7", "rep_modality": "MR"}
HTML = b"<html><body>Login required</body></html>"
MIB = 1024 * 1024
NO_DISPLAY = "Cannot show the print dialog without a display."
CLOSED = "Connection Closed Gracefully."
CUT_SHORT = "The label server closed the connection before the label template was complete."
# The steps of a job on lbl://{host}:{port}/1/label.fr3, as the line under a message names them.
SAVING = "While saving the label template label.fr3 beside the program."
DOWNLOADING = "While downloading the label template label.fr3 from {host}:{port}."
LOADING = "While loading the label template label.fr3."
FETCHING = "While fetching the label record 1 from {host}:{port}."
READING = "While reading the label record 1."
READING_DATE = "While reading the study date of the label record 1."
COPIES = "While reading the number of copies in the link."


def record_body(**changes):
    return json.dumps({**RECORD, **changes}).encode("utf-8")


def serving(template=None, record=None):
    """Answers the template request with `template` and the record request with `record`, each an
    Answer, or the good one when None."""
    def answer(request):
        if request.target.endswith(".fr3"):
            return template or Answer(headers=(("Content-Type", "application/xml"),), body=TEMPLATE)
        return record or Answer(headers=(("Content-Type", "application/json"),), body=record_body())
    return answer


class RawServer:
    """A loopback server that reads one request head and then does what `behave(conn)` does."""

    def __init__(self, behave):
        self.requests = []
        self.listener = socket.create_server(("127.0.0.1", 0))
        self.host, self.port = self.listener.getsockname()
        self.stopping = threading.Event()
        self.behave = behave
        threading.Thread(target=self._serve, daemon=True).start()

    def _serve(self):
        try:
            conn, _ = self.listener.accept()
        except OSError:
            return
        with conn:
            head = b""
            while b"\r\n\r\n" not in head:
                data = conn.recv(65536)
                if not data:
                    return
                head += data
            self.requests.append(head)
            try:
                self.behave(conn, self.stopping)
            except OSError:  # the client gave up
                pass

    def stop(self):
        self.stopping.set()
        self.listener.close()


def never_answers(conn, stopping):
    stopping.wait(200)


def trickles(conn, stopping):
    """A template of a megabyte, one byte a second."""
    conn.sendall(b"HTTP/1.1 200 OK\r\nContent-Length: %d\r\n\r\n" % MIB)
    for byte in TEMPLATE * 10:
        if stopping.wait(1):
            return
        conn.sendall(bytes([byte]))


class SilentNameServer:
    """A name server on a loopback address of its own that takes every query and answers none."""

    def __init__(self):
        self.socket = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        for _ in range(20):
            self.address = "127.%d.%d.53" % (random.randrange(1, 255), random.randrange(1, 255))
            try:
                self.socket.bind((self.address, 53))
                break
            except OSError:
                continue
        else:
            raise RuntimeError("no free loopback address for the name server")
        self.queries = 0
        self.stopping = threading.Event()
        self.socket.settimeout(0.5)
        threading.Thread(target=self._take, daemon=True).start()

    def _take(self):
        with self.socket:
            while not self.stopping.is_set():
                try:
                    self.socket.recv(512)
                    self.queries += 1
                except socket.timeout:
                    pass

    def stop(self):
        self.stopping.set()


@dataclasses.dataclass
class Row:
    name: str
    errors: tuple           # its messages: standard error's lines, or on a desk the boxes' texts
    step: str               # the line under the first message: the step it ended (None: none)
    code: int
    state: object           # the template file afterwards: None (absent) or bytes
    answer: object = None   # the label server's answers (see serving)
    raw: object = None      # or a RawServer behaviour
    link: str = "lbl://{host}:{port}/1/label.fr3?userid=jdoe"
    before: object = None   # prepares the program's folder, given the row's run
    requests: int = None    # how many requests the server saw
    timeout: int = 60
    desk: str = None        # on a desk: the key that answers the print dialog
    on_dialog: object = None  # done to the print system while the dialog is open, given the run
    env: dict = None        # more of the job's environment


@dataclasses.dataclass
class Seen:
    code: int = None
    err: str = ""
    state: object = None
    requests: int = None
    failures: list = dataclasses.field(default_factory=list)  # extra checks of the row
    boxes: list = dataclasses.field(default_factory=list)     # (text, line under it) of each box
    jobs: int = None  # print jobs the queue has received once the row is over


class Run:
    """One row's program, server and scratch folder."""

    def __init__(self, row):
        self.row = row
        self.app = Installed()
        self.path = self.app.folder / "label.fr3"
        self.scratch = pathlib.Path(tempfile.mkdtemp(prefix="quenlap-faults-"))
        # Run last to first: what a row adds runs before what was there.
        self.cleanups = [self.app.remove, lambda: shutil.rmtree(self.scratch, True)]
        self.wrapper = ()
        self.env = dict(row.env or {})
        self.seen = Seen()
        self.server = None

    def close(self):
        for cleanup in reversed(self.cleanups):
            cleanup()

    def serve(self):
        if self.row.raw:
            self.server = RawServer(self.row.raw)
        elif self.row.answer:
            self.server = LabelServer(self.row.answer)
        if self.server:
            self.cleanups.append(self.server.stop)

    def link(self):
        return self.row.link.format(host=self.server.host if self.server else "",
                                    port=self.server.port if self.server else 0)

    def execute(self, x=None):
        """Runs the row's job, on the desk `x` when the row has one."""
        self.path.write_bytes(OLD)
        self.serve()
        job = None
        if self.row.before:
            job = self.row.before(self)
        if job is None:
            job = self.app.start("--", self.link(), wrapper=self.wrapper,
                                 display=x.display if self.row.desk else None, env=self.env)
        if self.row.desk:
            self.answer_desk(x, job)
        self.seen.code, _, self.seen.err = finish(job, self.row.timeout)
        self.seen.state = self.path.read_bytes() if os.path.lexists(self.path) else None
        if self.server:
            self.seen.requests = len(self.server.requests)
        return self.seen

    def answer_desk(self, x, job):
        """Reads and acknowledges each message box, and answers the print dialog with the row's
        key, until the job ends."""
        read = set()
        deadline = time.monotonic() + self.row.timeout
        while job.poll() is None and time.monotonic() < deadline:
            box = visible(x, "quenlap")
            dialog = visible(x, "Print label")
            if box:
                if box not in read:
                    read.add(box)
                    self.seen.boxes.append(box_text(x, box))
                press(x, box, "Return")
            elif dialog:
                if self.row.on_dialog:
                    self.row.on_dialog(self)
                press(x, dialog, self.row.desk)
            try:
                job.wait(timeout=1)
            except subprocess.TimeoutExpired:
                pass


def visible(x, title):
    """The id of a window shown with exactly this title, or None; does not wait."""
    ids = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^%s$" % title],
                         env={**os.environ, "DISPLAY": x.display}, capture_output=True,
                         text=True).stdout.split()
    return ids[0] if ids else None


def press(x, wid, key):
    subprocess.run(["xdotool", "windowfocus", "--sync", wid, "key", "--clearmodifiers", key],
                   env={**os.environ, "DISPLAY": x.display}, capture_output=True)


def box_text(x, wid):
    """A message box's text and the line under it (None without one): each is a selectable
    label, so focusing it selects it, and the X selection gives it back. Tab goes from the button
    to the text, then to the line under it, or back to the button, which leaves the selection."""
    def next_selection():
        press(x, wid, "Tab")
        time.sleep(0.3)
        return subprocess.run(["xclip", "-o", "-selection", "primary"],
                              env={**os.environ, "DISPLAY": x.display}, capture_output=True,
                              text=True, timeout=10).stdout
    text = next_selection()
    detail = next_selection()
    return text, (None if detail == text else detail)


def hard_link(run):
    (run.scratch / "notes.txt").write_bytes(b"someone else's file")
    run.path.unlink()
    os.link(run.scratch / "notes.txt", run.path)
    run.cleanups.append(lambda: run.seen.failures.append("hard link target changed")
                        if (run.scratch / "notes.txt").read_bytes() != b"someone else's file"
                        else None)


def symbolic_link(run):
    (run.scratch / "notes.txt").write_bytes(b"someone else's file")
    run.path.unlink()
    run.path.symlink_to(run.scratch / "notes.txt")
    run.cleanups.append(lambda: run.seen.failures.append("symlink target changed")
                        if (run.scratch / "notes.txt").read_bytes() != b"someone else's file"
                        else None)


def executable(run):
    run.path.write_bytes(b"#!/bin/sh\necho installed helper\n")
    os.chmod(run.path, 0o755)


def folder_not_writable(run):
    """The folder is read-only to an ordinary user, as the job runs at a reception desk."""
    run.path.unlink()
    os.chmod(run.app.folder, 0o555)
    run.cleanups.append(lambda: os.chmod(run.app.folder, 0o700))
    if os.geteuid() != 0:
        return None
    # root writes anywhere: the job runs as an ordinary user.
    os.chmod(run.app.folder.parent, os.stat(run.app.folder.parent).st_mode | 0o011)
    return subprocess.Popen(["setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups",
                             str(run.app.exe), "--", run.link()],
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                            env={"PATH": os.environ.get("PATH", ""), "NO_AT_BRIDGE": "1"})


def locked_by_a_running_job(release):
    """A first job holds the template while its record request waits for `release`; the row's
    job is the second."""
    def before(run):
        first = run.app.start("--", run.link())
        run.cleanups.append(lambda: first.communicate(timeout=60))
        run.cleanups.append(release.set)
        deadline = time.monotonic() + 20
        while len(run.server.requests) < 2 and time.monotonic() < deadline:
            time.sleep(0.05)
        if len(run.server.requests) < 2:
            run.seen.failures.append("the first job never reached its record request")
        return run.app.start("--", run.link().replace("/1/", "/2/"))
    return before


def held_record(release):
    def answer(request):
        reply = serving()(request)
        if not request.target.endswith(".fr3"):
            reply.hang = release
        return reply
    return answer


def lookup_hangs(run):
    """Host names are looked up through a name server that never answers: the job sees its own
    resolver configuration, in a mount namespace of its own."""
    names = SilentNameServer()
    run.cleanups.append(names.stop)
    resolv = run.scratch / "resolv.conf"
    resolv.write_text("nameserver %s\noptions timeout:30 attempts:4\n" % names.address)
    run.wrapper = ("unshare", "--mount", "sh", "-c",
                   'mount --bind "$0" /etc/resolv.conf && exec "$@"', str(resolv))
    run.cleanups.append(lambda: run.seen.failures.append("no query reached the name server")
                        if names.queries == 0 else None)


def no_print_system(run):
    """No CUPS to ask: the person is told, and nothing is written in GTK's "Print to File"
    instead (the documents folder stays empty)."""
    home = run.scratch / "home"
    (home / ".config").mkdir(parents=True)
    (home / ".config" / "user-dirs.dirs").write_text('XDG_DOCUMENTS_DIR="$HOME/Dokumente"\n')
    (home / "Dokumente").mkdir()
    run.env.update(HOME=str(home), CUPS_SERVER=str(run.scratch / "no-cups.sock"))

    def nothing_written():
        written = list((home / "Dokumente").iterdir())
        if written:
            run.seen.failures.append("written: %s" % written)
    run.cleanups.append(nothing_written)


def stop_queue(run):
    """The queue is stopped while the dialog is open: CUPS keeps the job, nothing prints."""
    if getattr(run, "stopped", False):
        return
    run.stopped = True
    subprocess.run(["cupsdisable", "TestLabel"], check=True)

    def job_waits():
        waiting = subprocess.run(["lpstat", "-o", "TestLabel"], capture_output=True,
                                 text=True).stdout.splitlines()
        if len(waiting) != 1 or not waiting[0].startswith("TestLabel-"):
            run.seen.failures.append("waiting in the queue: %r" % waiting)
        subprocess.run(["cancel", "-a", "-x", "TestLabel"], capture_output=True)
        subprocess.run(["cupsenable", "TestLabel"], check=True)
    run.cleanups.append(job_waits)


def refuse_jobs(run):
    """While the dialog is open the queue stops taking jobs from anyone but another user; GTK's
    dialog still offers it."""
    if getattr(run, "refusing", False):
        return
    run.refusing = True
    subprocess.run(["lpadmin", "-p", "TestLabel", "-u", "allow:quenlap-someone-else"], check=True)
    run.cleanups.append(lambda: subprocess.run(["lpadmin", "-p", "TestLabel", "-u", "allow:all"],
                                               check=True))


def rows():
    with socket.socket() as probe:  # a port that was free a moment ago: nothing listens there
        probe.bind(("127.0.0.1", 0))
        free_port = probe.getsockname()[1]
    release = threading.Event()
    # Ten bytes into the second chunk (the server sends the first seven bytes as the first).
    chunked = Answer(body=TEMPLATE, framing="chunked",
                     cut_after=len(b"7\r\n") + 7 + 2 + len(b"%x\r\n" % (len(TEMPLATE) - 7)) + 10)
    status = {"404": "404 Not Found", "500": "500 Internal Server Error",
              "302": "302 Found", "401": "401 Unauthorized"}
    table = [
        Row("server refuses", ("Socket Error # 111\r\nConnection refused.",),
            DOWNLOADING.replace("{port}", str(free_port)).replace("{host}", "127.0.0.1"), 1, OLD,
            link="lbl://127.0.0.1:%d/1/label.fr3" % free_port),
        Row("host unknown", ("Socket Error # 11001\r\nHost not found.",),
            "While downloading the label template label.fr3 from no..such.host:81.", 1, OLD,
            link="lbl://no..such.host:81/1/label.fr3"),
        Row("no host in the link", ("A Host is required.",),
            "While downloading the label template label.fr3 from :81.", 1, OLD,
            link="lbl://:81/1/label.fr3"),
        Row("host-name lookup never answers",
            ("Socket Error # 11002\r\nThe host name lookup took longer than 10 seconds.",),
            "While downloading the label template label.fr3 from label.quenlap.test:81.", 1, OLD,
            link="lbl://label.quenlap.test:81/1/label.fr3", before=lookup_hangs),
        Row("server never answers", ("Read timed out.",), DOWNLOADING, 1, OLD, raw=never_answers,
            requests=1, timeout=120),
        Row("server trickles", ("The label server took longer than 2 minutes to answer.",),
            DOWNLOADING, 1, OLD, raw=trickles, requests=1,
            timeout=180),
        Row("closes mid-header (template)", (CLOSED,), DOWNLOADING, 1, OLD,
            serving(Answer(raw=b"HTTP/1.1 200 OK\r\nContent-")), requests=1),
        Row("closes mid-header (record)", (CLOSED,), FETCHING, 1, TEMPLATE,
            serving(record=Answer(raw=b"HTTP/1.1 200 OK\r\nContent-")), requests=2),
        Row("closes mid-body", (CUT_SHORT,), DOWNLOADING, 1, OLD,
            serving(Answer(body=TEMPLATE, cut_after=20)), requests=1),
        Row("closes mid-chunk", (CUT_SHORT,), DOWNLOADING, 1, OLD, serving(chunked),
            requests=1),
    ]
    for code, line in status.items():
        # A sign-in page elsewhere, as a clinic's single sign-on sends a request it does not know.
        headers = (("Location", "http://login.clinic.test/sso"),) if code == "302" else ()
        failure = Answer(line, headers, b"<html>" + line.encode() + b"</html>")
        message = ("The label server redirected the request to another host, login.clinic.test, "
                   "which Quenlap does not follow." if code == "302" else "HTTP/1.1 %s." % line)
        table += [
            # The same status line on either request: the line under it tells them apart.
            Row(code + " on the template", (message,), DOWNLOADING, 1, OLD,
                serving(failure), requests=1),
            Row(code + " on the record", (message,), FETCHING, 1, TEMPLATE,
                serving(record=failure), requests=2),
        ]
    # A redirect that comes back to itself is followed three times, then given up.
    loop = Answer("301 Moved Permanently", (("Location", "/morvik/tools/label/label.fr3"),))
    table.append(Row("redirect loop", ("The label server redirected the request more than 3 "
                                       "times.",), DOWNLOADING, 1, OLD, serving(loop), requests=4))
    table += [
        Row("200 with an HTML page as the template",
            ("The file is not a report template.", NO_DISPLAY), LOADING, 2, HTML,
            serving(Answer(body=HTML)), requests=2),
        Row("oversized template", ("The label template is larger than 16 MiB.",), DOWNLOADING, 1, OLD,
            serving(Answer(body=b"<" + b" " * (16 * MIB), framing="close")), requests=1),
        Row("oversized record", ("The label record is larger than 1 MiB.",), FETCHING, 1, TEMPLATE,
            serving(record=Answer(body=b"{" + b" " * MIB)), requests=2),
        Row("record not JSON", ("The label record is not a JSON object.",), READING, 1, TEMPLATE,
            serving(record=Answer(body=b"<html><body>Error 503</body></html>"))),
        Row("record an array", ("The label record is not a JSON object.",), READING, 1, TEMPLATE,
            serving(record=Answer(body=b"[" + record_body() + b"]"))),
        Row("record member missing", ('The label record has no member "age".',), READING, 1,
            TEMPLATE, serving(record=Answer(body=json.dumps(
                {k: v for k, v in RECORD.items() if k != "age"}).encode()))),
        Row("record nested too deep",
            ("The label record is nested deeper than 64 levels.",), READING, 1, TEMPLATE,
            serving(record=Answer(body=b'{"pat_firstname":' + b"[" * 70000 + b"]" * 70000
                                  + b"}"))),
        Row("bad date (day and month swapped)", ("'/2' is not a valid integer value.",),
            READING_DATE, 1, TEMPLATE,
            serving(record=Answer(body=record_body(study_date="17/05/2023")))),
        Row("bad date (no such day)", ("Invalid argument to date encode.",), READING_DATE, 1,
            TEMPLATE, serving(record=Answer(body=record_body(study_date="2023-02-29")))),
        Row("null first name", ("The label record has no first name for the patient.",),
            READING, 1, TEMPLATE,
            serving(record=Answer(body=record_body(pat_firstname=None)))),
        Row("template locked by a running job",
            ('Cannot create file "{path}". The file is in use by another label job.',), SAVING, 1,
            TEMPLATE, held_record(release), before=locked_by_a_running_job(release), requests=2),
        Row("folder not writable", ('Cannot create file "{path}". Permission denied.',), SAVING, 1,
            None, serving(), before=folder_not_writable, requests=0),
        Row("an executable under the template's name",
            ('Cannot create file "{path}". It is an executable file.',), SAVING, 1,
            b"#!/bin/sh\necho installed helper\n", serving(), before=executable, requests=0),
        Row("a symbolic link under the template's name",
            ('Cannot create file "{path}". It is a symbolic link.',), SAVING, 1,
            b"someone else's file", serving(), before=symbolic_link, requests=0),
        Row("a hard link under the template's name",
            ('Cannot create file "{path}". It is a hard link.',), SAVING, 1,
            b"someone else's file", serving(), before=hard_link, requests=0),
    ]
    table += [
        # On a desk, to show that the job ends before any print dialog.
        Row("copies not a number", ("'abc' is not a valid integer value.",), COPIES, 1, TEMPLATE,
            serving(), link="lbl://{host}:{port}/1/label.fr3?copies=abc", requests=2,
            desk="Return"),
        Row("no printer queue", ("No printer is installed.\nAdd one in the desk's printer "
                                 "settings, then print the label again.",), None, 2, TEMPLATE,
            serving(), desk="Return", before=no_print_system),
        Row("queue stopped: the job waits in it", (), None, 0, TEMPLATE, serving(), desk="Return",
            on_dialog=stop_queue),
        Row("queue refuses the job", ("The printer refused the label: the print system took no "
                                      "job.",), None, 2, TEMPLATE, serving(), desk="Return",
            on_dialog=refuse_jobs),
        Row("dialog cancelled", (), None, 2, TEMPLATE, serving(), desk="Escape", requests=2),
        Row("HTML page as the template, on a desk", ("The file is not a report template.",),
            LOADING, 2, HTML, serving(Answer(body=HTML)), desk="Return", requests=2),
    ]
    return table


class FaultTableTest(DeskCase):
    def setUp(self):
        self.cups.clear()

    def check(self, row, seen, path, server):
        # The first message has the step under it; the others have none.
        host, port = (server.host, server.port) if server else ("", 0)
        step = row.step and row.step.format(host=host, port=port)
        messages = [(line.format(path=path), step if i == 0 else None)
                    for i, line in enumerate(row.errors)]
        if row.desk:
            self.assertEqual(seen.boxes, messages)
        else:
            # The headless print dialog's line is its own; the job's messages carry the caption.
            expected = "".join(
                (text if text == NO_DISPLAY else "quenlap: " + text) + "\n"
                + ("quenlap: " + detail + "\n" if detail else "") for text, detail in messages)
            self.assertEqual(seen.err, expected)
        self.assertEqual(seen.code, row.code)
        if row.state is None:
            self.assertIsNone(seen.state, "no template file")
        else:
            self.assertEqual(seen.state, row.state)
        if row.requests is not None:
            self.assertEqual(seen.requests, row.requests)
        self.assertEqual(seen.failures, [])
        self.assertEqual(seen.jobs, 0, "no print job reached the queue")

    def test_each_fault_ends_the_job_with_its_message(self):
        def run(job):
            try:
                job.execute(self.x)
            finally:
                job.close()
            job.seen.jobs = len(self.cups.jobs())
            return job.seen, job.path, job.server
        table = rows()
        table.sort(key=lambda row: -row.timeout)  # the slowest first, to overlap the rest
        # Every copy of the program is made before any job starts: a copy being written while
        # another thread forks stays open in the child, and running it fails ("Text file busy").
        runs = [Run(row) for row in table]
        # Rows on the desk share its display and queue: one after another, beside the others.
        with concurrent.futures.ThreadPoolExecutor(max_workers=6) as pool, \
                concurrent.futures.ThreadPoolExecutor(max_workers=1) as desk:
            futures = [(job.row, (desk if job.row.desk else pool).submit(run, job))
                       for job in runs]
            for row, future in futures:
                with self.subTest(row.name):
                    seen, path, server = future.result()
                    self.check(row, seen, path, server)


if __name__ == "__main__":
    unittest.main()
