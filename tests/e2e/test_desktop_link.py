"""From a browser's link to the printer: Quenlap built from source, installed as the README says
into a scratch home, registered with --register, then started by xdg-open as a desktop would."""
import os
import pathlib
import subprocess
import unittest

from desk import PATIENT, Desk
from quenlap_e2e import finish

BUILD_DIR = pathlib.Path(os.environ.get("QUENLAP_BUILD_DIR", ""))


class DesktopLinkTest(unittest.TestCase):
    def setUp(self):
        self.assertTrue((BUILD_DIR / "CMakeCache.txt").is_file(), "QUENLAP_BUILD_DIR: a build")
        self.desk = Desk(self, "BundleDesktopLink")
        self.prefix = self.desk.home / ".local"
        code, out = self.desk.run("cmake", "--install", str(BUILD_DIR), "--prefix",
                                  str(self.prefix))
        self.assertEqual(code, 0, out)
        self.quenlap = str(self.prefix / "bin" / "quenlap")

    def open_link(self, link):
        """xdg-open's exit code (the program's) and standard error, the print dialog confirmed."""
        opener = subprocess.Popen(["xdg-open", link], env=self.desk.env, stdout=subprocess.PIPE,
                                  stderr=subprocess.PIPE)
        if not self.desk.confirm_print_dialog():
            opener.kill()
            self.fail("no print dialog: " + finish(opener)[2])
        code, _, err = finish(opener, timeout=30)
        return code, err

    def test_lbl_link_opened_by_the_desktop_prints_the_label(self):
        code, out = self.desk.run(self.quenlap, "--register")
        self.assertEqual(code, 0, out)
        self.assertEqual(self.desk.handler(), "quenlap.desktop")

        code, err = self.open_link(self.desk.link("77/label.fr3?userid=jdoe&copies=2"))
        self.assertEqual(code, 0, err)
        texts = self.desk.cups.texts()
        self.assertEqual(len(texts), 1)
        self.assertEqual(texts[0].count(PATIENT), 2, "two copies")
        self.assertTrue((self.prefix / "lib" / "quenlap" / "label.fr3").is_file(),
                        "the template copy lands beside the installed program")

        code, out = self.desk.run(self.quenlap, "--unregister")
        self.assertEqual(code, 0, out)
        self.assertEqual(self.desk.handler(), "")
        self.assertFalse((self.desk.home / ".local/share/applications/quenlap.desktop").exists())

    def test_links_as_browsers_hand_them_over_print_the_same_label(self):
        code, out = self.desk.run(self.quenlap, "--register")
        self.assertEqual(code, 0, out)
        forms = [
            ("as the page writes it", "77/label.fr3?userid=o'brien+jr&copies=1"),
            ("as Firefox hands it over", "77/label.fr3?userid=o'brien%20jr&copies=1"),
            ("as Chromium hands it over", "77/label.fr3?userid=o%27brien%20jr&copies=1"),
            ("with a fragment", "77/label.fr3?userid=o%27brien%20jr&copies=1#label"),
        ]
        printed = []
        for name, rest in forms:
            with self.subTest(name):
                self.desk.server.requests.clear()
                self.desk.cups.clear()
                code, err = self.open_link(self.desk.link(rest))
                self.assertEqual(code, 0, err)
                self.assertEqual([r.target for r in self.desk.server.requests],
                                 ["/morvik/tools/label/label.fr3",
                                  "/morvik/tools/label/?userid=o%27brien%20jr&id=77"])
                texts = self.desk.cups.texts()
                self.assertEqual(len(texts), 1)
                printed.append(texts[0])
        self.assertIn(PATIENT, printed[0])
        self.assertEqual(printed, [printed[0]] * len(forms), "the same label every time")

    def test_unregister_leaves_another_programs_handler_alone(self):
        code, out = self.desk.run(self.quenlap, "--register")
        self.assertEqual(code, 0, out)
        other = self.desk.home / ".local/share/applications/other.desktop"
        other.write_text("[Desktop Entry]\nType=Application\nName=Other\nExec=true %u\n"
                         "MimeType=x-scheme-handler/lbl;\n")
        code, out = self.desk.run("xdg-mime", "default", "other.desktop", "x-scheme-handler/lbl")
        self.assertEqual(code, 0, out)
        code, out = self.desk.run(self.quenlap, "--unregister")
        self.assertEqual(code, 0, out)
        self.assertEqual(self.desk.handler(), "other.desktop")
        self.assertFalse((self.desk.home / ".local/share/applications/quenlap.desktop").exists())
        self.assertTrue(other.exists())


if __name__ == "__main__":
    unittest.main()
