"""What the job shows before its print dialog, now that it prepares the label while GTK starts: the
report engine's message and the password prompt of a protected template come as boxes before the
dialog, in the job's order, and a job that fails before the dialog shows its error box and never
the dialog. Read back through the accessibility tree."""
import subprocess
import unittest

from desk import label_answer
from label_server import Answer
from quenlap_e2e import finish
import test_desk_language as desk_language
from test_desk_language import accessible_desk, nodes
from test_printing import label

GLOW = '<TfrxGlowView Name="Glow1" Left="0" Top="0" Width="10" Height="10"/>'
UNSUPPORTED = ("The template uses what this report engine does not support; it is left out:\n"
               "objects: TfrxGlowView")


class JobDialogsTest(unittest.TestCase):
    window = desk_language.DeskLanguageTest.window
    press = desk_language.DeskLanguageTest.press

    def setUp(self):
        self.template = label()
        self.record_status = "200 OK"

        def answer(request):
            if request.target.endswith(".fr3"):
                return Answer(body=self.template)
            if self.record_status != "200 OK":
                return Answer(self.record_status, (), b"<html>gone</html>")
            return label_answer(request)
        self.desk, self.app = accessible_desk(self, "JobDialogs", answer)

    def start(self):
        env = {**self.desk.env, "LANG": "C.UTF-8", "LC_ALL": "C.UTF-8"}
        return subprocess.Popen([str(self.app.exe), "--", self.desk.link("1001/label.fr3")],
                                env=env, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE)

    def dialog_visible(self):
        return self.desk.x.find_window("Print label", timeout=1) is not None

    def box_after(self, process, shown):
        """The next box titled with the program's title, once the one that says `shown` is gone."""
        for _ in range(40):
            box = self.window("dialog", "quenlap", process)
            if shown not in nodes(box, "label"):
                return box
        self.fail("the box that says %r stays" % shown)

    def type_into(self, title, text):
        wid = self.desk.x.find_window(title)
        self.assertIsNotNone(wid, title)
        subprocess.run(["xdotool", "windowfocus", "--sync", wid, "type", text],
                       env=self.desk.env, capture_output=True)

    def test_engine_message_shows_as_a_box_before_the_dialog(self):
        self.template = label(objects=GLOW)
        process = self.start()
        box = self.window("dialog", "quenlap", process)
        self.assertEqual(nodes(box, "label"), [UNSUPPORTED, "While loading the label template label.fr3."])
        self.assertFalse(self.dialog_visible(), "the dialog waits for the message's OK")
        self.press("quenlap", "Return")
        dialog = self.window("dialog", "Print label", process)
        self.assertEqual(nodes(dialog, "page tab")[0], "Label")
        self.press("Print label", "Escape")
        code, _, err = finish(process, timeout=30)
        self.assertEqual(code, 2, err)

    def test_password_prompt_of_a_protected_template(self):
        # The right password: the label loads and the dialog follows. A wrong one: the engine
        # says so in a box of its own, and the dialog still comes, with the empty report.
        self.template = label('ReportOptions.Password="s3cret"')
        for given, message in (("s3cret", None),
                               ("guess", "The template is protected by a password that was not "
                                "given.")):
            with self.subTest(given=given):
                process = self.start()
                prompt = self.window("dialog", "quenlap", process)
                self.assertIn("The label template is protected. Password:",
                              nodes(prompt, "label"))
                self.assertFalse(self.dialog_visible(), "loading waits for the answer")
                self.type_into("quenlap", given)
                self.press("quenlap", "Return")
                if message:
                    box = self.box_after(process, "The label template is protected. Password:")
                    self.assertEqual(nodes(box, "label")[0], message)
                    self.press("quenlap", "Return")
                dialog = self.window("dialog", "Print label", process)
                tabs = nodes(dialog, "page tab")
                self.assertEqual(tabs[0] == "Label", message is None, tabs)
                self.press("Print label", "Escape")
                code, _, err = finish(process, timeout=30)
                self.assertEqual(code, 2, err)

    def test_failure_before_the_dialog_shows_its_box_and_no_dialog(self):
        # The engine's message first, then the record's failure with its step; never the dialog.
        self.template = label(objects=GLOW)
        self.record_status = "404 Not Found"
        process = self.start()
        box = self.window("dialog", "quenlap", process)
        self.assertEqual(nodes(box, "label")[0], UNSUPPORTED)
        self.press("quenlap", "Return")
        port = self.desk.server.port
        box = self.box_after(process, UNSUPPORTED)
        self.assertEqual(nodes(box, "label"), [
            "HTTP/1.1 404 Not Found.",
            "While fetching the label record 1001 from 127.0.0.1:%d." % port])
        self.assertFalse(self.dialog_visible())
        self.press("quenlap", "Return")
        code, _, err = finish(process, timeout=30)
        self.assertEqual(code, 1, err)
        # GTK's accessibility bridge complains on standard error when one box follows another.
        self.assertNotIn("quenlap: ", err, "the messages went to the boxes, not standard error")
        self.assertEqual(self.desk.cups.jobs(), [], "nothing printed")


if __name__ == "__main__":
    unittest.main()
