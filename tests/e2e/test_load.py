"""Many label jobs against one label server, through the built program without a display: each
job ends at the print dialog and leaves nothing behind but its template. One whole job also runs
under valgrind's memcheck."""
import json
import os
import pathlib
import shutil
import tempfile
import time
import unittest

from label_server import Answer, LabelServer
from quenlap_e2e import Installed, finish

RECORD = json.dumps({"pat_firstname": "Jos\u00e9", "pat_lastname": "N\u00fa\u00f1ez", "age": "45",
                     "study_date": "2026-12-11", "usr_firstname": "Ana", "usr_lastname": "Paz",
                     "proc_desc": "RM RODILLA", "rep_euid": "RM-1", "pat_iuid": "HC-7",
                     "rep_modality": "MR"}).encode("utf-8")
HEADLESS = "Cannot show the print dialog without a display.\n"


def template(tag, padding):
    """A label with text and a barcode; `tag` and `padding` make each file's bytes its own, so a
    file cut short or holding an older job's tail shows."""
    return ('<?xml version="1.0" encoding="utf-8"?>\n<!-- %s %s -->\n'
            '<TfrxReport Version="6.9.12"><Datasets><item DataSetName="FR1"/></Datasets>'
            '<TfrxReportPage Name="Page1" PaperWidth="50.8" PaperHeight="25.4" LeftMargin="0" '
            'RightMargin="0" TopMargin="0" BottomMargin="0">'
            '<TfrxMasterData Name="MasterData1" Height="80" Width="180" DataSetName="FR1">'
            '<TfrxMemoView Name="Name" Width="180" Height="20" Font.Name="Arial" '
            'Font.Height="-13" Text="[FR1.&#34;FNAME&#34;] [FR1.&#34;LNAME&#34;]"/>'
            '<TfrxBarCodeView Name="Code" Top="24" Width="150" Height="40" BarType="bcCode128" '
            'Text="[FR1.&#34;MEDRECNO&#34;]"/>'
            '</TfrxMasterData></TfrxReportPage></TfrxReport>'
            % (tag, "x" * padding)).encode("utf-8")


class LabelJobs:
    """One installed program and one label server that hands out `templates` by file name."""

    def __init__(self, case):
        self.templates = {}
        self.app = Installed()
        case.addCleanup(self.app.remove)
        # Temporary files go where the job is told to put them; an empty folder shows any left.
        self.tmp = pathlib.Path(tempfile.mkdtemp(prefix="quenlap-load-tmp-"))
        case.addCleanup(shutil.rmtree, self.tmp, True)
        self.server = LabelServer(self.answer)
        case.addCleanup(self.server.stop)

    def answer(self, request):
        if request.target.startswith("/morvik/tools/label/?"):
            return Answer(headers=(("Content-Type", "application/json"),), body=RECORD)
        name = request.target.rsplit("/", 1)[1]
        return Answer(headers=(("Content-Type", "application/xml"),), body=self.templates[name])

    def link(self, study, name):
        return "lbl://127.0.0.1:%d/%d/%s" % (self.server.port, study, name)

    def start(self, study, name, *wrapper):
        return self.app.start("--", self.link(study, name), env={"TMPDIR": str(self.tmp)},
                              wrapper=wrapper)


def open_fds():
    """What each open descriptor of this process names; the listing's own one is gone by then."""
    found = {}
    for fd in os.listdir("/proc/self/fd"):
        try:
            found[int(fd)] = os.readlink("/proc/self/fd/" + fd)
        except OSError:
            pass
    return found


def running_from(folder):
    """Processes whose command line names a file in `folder`."""
    found = []
    for entry in pathlib.Path("/proc").iterdir():
        if not entry.name.isdigit() or int(entry.name) == os.getpid():
            continue
        try:
            if str(folder).encode() in (entry / "cmdline").read_bytes():
                found.append(entry.name)
        except OSError:
            pass
    return found


class LoadTest(unittest.TestCase):
    SERIAL = 50
    ROUNDS = 4      # of PARALLEL jobs at once
    PARALLEL = 4

    def assertHeadless(self, result):
        self.assertEqual(result, (2, "", HEADLESS))

    def test_jobs_in_a_row_then_at_once_leave_only_their_templates(self):
        jobs = LabelJobs(self)
        fds = open_fds()
        # In a row under one name: each job replaces the last one's template, longer or shorter.
        for i in range(self.SERIAL):
            body = template("serial %d" % i, (i % 5) * 20000)
            jobs.templates["label.fr3"] = body
            self.assertHeadless(finish(jobs.start(i, "label.fr3")))
            self.assertEqual((jobs.app.folder / "label.fr3").read_bytes(), body, "job %d" % i)
        names = ["label-%d.fr3" % n for n in range(self.PARALLEL)]
        for round_ in range(self.ROUNDS):
            for n, name in enumerate(names):
                jobs.templates[name] = template("round %d job %d" % (round_, n),
                                                ((round_ + n) % 3) * 30000)
            processes = [jobs.start(100 + n, name) for n, name in enumerate(names)]
            for process in processes:
                self.assertHeadless(finish(process))
            for name in names:
                self.assertEqual((jobs.app.folder / name).read_bytes(), jobs.templates[name],
                                 "round %d %s" % (round_, name))
        count = self.SERIAL + self.ROUNDS * self.PARALLEL
        self.assertEqual(len(jobs.server.requests), 2 * count)
        self.assertEqual(jobs.server.connections, count, "one connection a job")
        self.assertEqual(sorted(p.name for p in jobs.app.folder.iterdir()),
                         sorted(["quenlap", "locale", "label.fr3", *names]))
        self.assertEqual(list(jobs.tmp.iterdir()), [])
        self.assertEqual(running_from(jobs.app.folder), [])
        # The server closes each connection once its job has gone; give its threads a moment.
        deadline = time.monotonic() + 10
        while open_fds() != fds and time.monotonic() < deadline:
            time.sleep(0.05)
        self.assertEqual(open_fds(), fds)


class MemcheckTest(unittest.TestCase):
    """valgrind cannot run a sanitized program: this class has a test entry of the normal build
    only (tests/CMakeLists.txt)."""

    def test_one_whole_job_has_no_definite_leak_or_invalid_access(self):
        valgrind = shutil.which("valgrind")
        self.assertIsNotNone(valgrind, "valgrind is not installed")
        jobs = LabelJobs(self)
        body = template("memcheck", 0)
        jobs.templates["label.fr3"] = body
        log = jobs.tmp.parent / (jobs.tmp.name + ".valgrind")
        self.addCleanup(log.unlink, True)
        process = jobs.start(7, "label.fr3", valgrind, "--error-exitcode=99", "--leak-check=full",
                             "--errors-for-leak-kinds=definite", "--log-file=%s" % log)
        code, out, err = finish(process, timeout=300)
        report = log.read_text(errors="replace")
        self.assertEqual(code, 2, report)
        self.assertEqual(err, HEADLESS)
        self.assertIn("ERROR SUMMARY: 0 errors", report)
        self.assertEqual((jobs.app.folder / "label.fr3").read_bytes(), body)


if __name__ == "__main__":
    unittest.main()
