"""From a browser's link to the printer: Quenlap installed as the README says into a scratch home,
registered as the lbl handler, then started by xdg-open as a desktop would."""
import os
import pathlib
import shutil
import subprocess
import tempfile
import unittest

from label_server import Answer, LabelServer
from quenlap_e2e import PrintSystem, Xvfb, finish
from test_printing import RECORD, label

BUILD_DIR = pathlib.Path(os.environ.get("QUENLAP_BUILD_DIR", ""))


class DesktopLinkTest(unittest.TestCase):
    def setUp(self):
        self.assertTrue((BUILD_DIR / "CMakeCache.txt").is_file(), "QUENLAP_BUILD_DIR: a build")
        self.x = Xvfb()
        self.addCleanup(self.x.stop)
        self.cups = PrintSystem()
        self.addCleanup(self.cups.stop)
        self.home = pathlib.Path(tempfile.mkdtemp(prefix="quenlap-home-"))
        self.addCleanup(shutil.rmtree, self.home, True)
        self.env = {k: v for k, v in os.environ.items() if not k.startswith("XDG_")}
        self.env.update(HOME=str(self.home), DISPLAY=self.x.display, NO_AT_BRIDGE="1")

    def run_step(self, *command):
        result = subprocess.run(command, env=self.env, capture_output=True, text=True, timeout=120)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)

    def test_lbl_link_opened_by_the_desktop_prints_the_label(self):
        prefix = self.home / ".local"
        self.run_step("cmake", "--install", str(BUILD_DIR), "--prefix", str(prefix))
        self.run_step("cmake", "--build", str(BUILD_DIR), "--target", "register-lbl")
        query = subprocess.run(["xdg-mime", "query", "default", "x-scheme-handler/lbl"],
                               env=self.env, capture_output=True, text=True).stdout.strip()
        self.assertEqual(query, "quenlap.desktop")

        def answer(request):
            if request.target.endswith(".fr3"):
                return Answer(body=label())
            return Answer(headers=(("Content-Type", "application/json"),), body=RECORD)
        server = LabelServer(answer)
        self.addCleanup(server.stop)
        opener = subprocess.Popen(
            ["xdg-open", "lbl://127.0.0.1:%d/77/label.fr3?userid=jdoe&copies=2" % server.port],
            env=self.env, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        wid = self.x.find_window("Print label")
        if wid is None:
            opener.kill()
            self.fail("no print dialog: " + finish(opener)[2])
        self.x.press_until_exit(wid, "Return", opener)
        code, _, err = finish(opener, timeout=30)
        self.assertEqual(code, 0, err)
        jobs = self.cups.jobs()
        self.assertEqual(len(jobs), 1)
        text = subprocess.run(["pdftotext", str(jobs[0][0]), "-"], capture_output=True,
                              text=True).stdout
        self.assertEqual(text.count("Jos\u00e9 N\u00fa\u00f1ez"), 2, "two copies")
        self.assertTrue((prefix / "lib" / "quenlap" / "label.fr3").is_file(),
                        "the template copy lands beside the installed program")


if __name__ == "__main__":
    unittest.main()
