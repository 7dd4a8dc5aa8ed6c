"""Start-up as the desktop runs it: options, exit codes, and where a failed job's message goes."""
import unittest

from quenlap_e2e import Installed, Xvfb, finish


class StartupTest(unittest.TestCase):
    def setUp(self):
        self.app = Installed()
        self.addCleanup(self.app.remove)

    def test_version_and_help_exit_zero(self):
        code, out, _ = self.app.run("--version")
        self.assertEqual((code, out), (0, "quenlap 1.0.0\n"))
        code, out, _ = self.app.run("--help")
        self.assertEqual(code, 0)
        self.assertIn("Usage: quenlap [--] LINK", out)

    def test_headless_failure_goes_to_standard_error_under_the_title(self):
        for name, title in (("quenlap", "quenlap"), ("LABEL.Print", "Label")):
            with self.subTest(name=name):
                app = Installed(name)
                self.addCleanup(app.remove)
                code, out, err = app.run()
                self.assertEqual(code, 1)
                self.assertEqual(out, "")
                # The message, then the step it ended: the template's file has no name.
                lines = [l for l in err.splitlines() if l.startswith(title + ": ")]
                self.assertEqual(len(lines), 2, err)
                self.assertTrue(lines[0].endswith("."), "full stop added: " + lines[0])
                self.assertEqual(lines[1], title + ": While saving the label template beside the "
                                 "program.")

    def test_link_after_double_dash_is_never_an_option(self):
        code, out, err = self.app.run("--", "--version")
        self.assertEqual(code, 1, "read as a link, so the job runs and fails")
        self.assertEqual(out, "")
        self.assertIn("quenlap: ", err)

    def test_failure_shows_one_error_box_and_exits_after_ok(self):
        x = Xvfb()
        self.addCleanup(x.stop)
        process = self.app.start(display=x.display)
        wid = x.find_window("quenlap")
        self.assertIsNotNone(wid, "an error box titled with the application title")
        code = x.press_until_exit(wid, "Return", process)
        _, _, err = finish(process, timeout=10)
        self.assertEqual(code, 1)
        self.assertNotIn("quenlap: ", err, "the message went to the box, not standard error")


if __name__ == "__main__":
    unittest.main()
