"""The program in the desk's language: the print dialog's title, its label tab, paper and buttons,
the progress window, and error boxes whose message stays as the label job words it while the line
under it and GTK's own button are translated. Read back through the accessibility tree, as a screen
reader finds them."""
import dataclasses
import json
import subprocess
import time
import unittest

from desk import Desk, label_answer
from label_server import Answer
from quenlap_e2e import Installed, SOURCE_DIR, finish
from test_printing import crowded_label, label

# Debian's own python has the GObject bindings (python3-gi) that read the tree; the tests' python
# may be another.
DEBIAN_PYTHON = "/usr/bin/python3"
TREE = SOURCE_DIR / "tests" / "e2e" / "a11y_tree.py"


def nodes(node, role):
    """The names of every node with this role under `node`, in the tree's order."""
    found = [node["name"]] if node["role"] == role else []
    for child in node["children"]:
        found += nodes(child, role)
    return found


class SessionBus:
    """A private session bus: GTK's accessibility bridge and the tree's reader meet on it."""

    def __init__(self):
        self.process = subprocess.Popen(
            ["dbus-daemon", "--session", "--nofork", "--print-address=1"],
            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        self.address = self.process.stdout.readline().decode().strip()
        if not self.address:
            self.process.kill()
            raise RuntimeError("dbus-daemon did not start")

    def stop(self):
        self.process.terminate()
        self.process.wait(timeout=10)
        self.process.stdout.close()


@dataclasses.dataclass
class Box:
    locale: str
    rest: str         # the link after the server
    labels: list      # the box's text, then the line under it that names the step, if any
    button: str       # GTK's own OK in the desk's language
    failing: str = None  # "template" or "record": that request is answered 404
    code: int = 1
    env: dict = None


def accessible_desk(case, name, answer):
    """A desk whose windows are read through the accessibility tree, on a session bus of its own,
    and the program installed on it; both go when `case` ends."""
    desk = Desk(case, name, answer)
    bus = SessionBus()
    case.addCleanup(bus.stop)
    del desk.env["NO_AT_BRIDGE"]
    desk.env["DBUS_SESSION_BUS_ADDRESS"] = bus.address
    app = Installed()
    case.addCleanup(app.remove)
    return desk, app


class DeskLanguageTest(unittest.TestCase):
    def setUp(self):
        self.failing = None  # "template" or "record": that request is answered 404
        self.template = None  # the template served, when not the sample label

        def answer(request):
            kind = "template" if request.target.endswith(".fr3") else "record"
            if kind == self.failing:
                return Answer("404 Not Found", (), b"<html>404 Not Found</html>")
            if kind == "template" and self.template:
                return Answer(body=self.template)
            return label_answer(request)
        self.desk, self.app = accessible_desk(self, "DeskLanguage", answer)

    def start(self, locale, rest, env=None):
        env = {**self.desk.env, "LANG": locale, "LC_ALL": locale, **(env or {})}
        return subprocess.Popen([str(self.app.exe), "--", self.desk.link(rest)], env=env,
                                stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE)

    def window(self, role, name, process, timeout=30):
        """The program's top-level window of this role and name as the tree has it; fails when the
        program ends first."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline and process.poll() is None:
            result = subprocess.run([DEBIAN_PYTHON, str(TREE)], env=self.desk.env,
                                    capture_output=True, text=True, timeout=60)
            self.assertEqual(result.returncode, 0, result.stderr)
            desktop = json.loads(result.stdout) or {"children": []}
            for application in desktop["children"]:
                for window in application["children"]:
                    if window["role"] == role and window["name"] == name:
                        return window
            time.sleep(0.5)
        process.kill()
        self.fail("no %s %r; standard error: %s" % (role, name, finish(process)[2]))

    def press(self, title, key):
        wid = self.desk.x.find_window(title)
        self.assertIsNotNone(wid, title)
        subprocess.run(["xdotool", "windowfocus", "--sync", wid, "key", "--clearmodifiers", key],
                       env=self.desk.env, capture_output=True)

    def test_print_dialog_title_label_tab_and_buttons(self):
        # desk, the dialog's title, our tab, the label's paper, GTK's buttons
        rows = [
            ("es_ES.UTF-8", "Imprimir etiqueta", "Etiqueta", "Etiqueta", ["Cancelar", "Imprimir"]),
            ("de_DE.UTF-8", "Etikett drucken", "Etikett", "Etikett", ["Abbrechen", "Drucken"]),
            ("pt_BR.UTF-8", "Imprimir etiqueta", "Etiqueta", "Etiqueta", ["Cancelar", "Imprimir"]),
        ]
        for locale, title, tab, paper, buttons in rows:
            with self.subTest(locale):
                process = self.start(locale, "1001/label.fr3?userid=jdoe")
                dialog = self.window("dialog", title, process)
                # Our tab comes first, before GTK's own (General, Page Setup, ...).
                tabs = nodes(dialog, "page tab")
                self.assertEqual(tabs[0], tab, tabs)
                self.assertNotIn("Label", tabs)
                # The paper sizes GTK offers on its page setup tab end with the label's own.
                papers = nodes(dialog, "menu item")
                self.assertIn(paper, papers)
                self.assertNotIn("Label", papers)
                self.assertEqual([b for b in nodes(dialog, "push button") if b in buttons],
                                 buttons)
                self.press(title, "Escape")
                code, _, err = finish(process, timeout=30)
                self.assertEqual(code, 2, err)
        self.assertEqual(self.desk.cups.jobs(), [], "nothing printed")

    def test_progress_window_title_and_cancel(self):
        # A thousand labels of many texts each take long enough to draw for the window to show.
        self.template = crowded_label()
        process = self.start("de_DE.UTF-8", "1001/label.fr3?copies=1000")
        self.window("dialog", "Etikett drucken", process)
        title = "Etikett 1001 wird auf DeskLanguage gedruckt"
        dialog = self.desk.x.find_window("Etikett drucken")
        for _ in range(20):  # Print, once the printer list has filled
            subprocess.run(["xdotool", "windowfocus", "--sync", dialog, "key", "--clearmodifiers",
                            "Return"], env=self.desk.env, capture_output=True)
            if self.desk.x.find_window(title, timeout=1):
                break
        progress = self.window("frame", title, process)
        (count,) = nodes(progress, "progress bar")
        self.assertRegex(count, r"^Etikett \d+ von 1000$")
        self.assertEqual(nodes(progress, "push button"), ["Abbrechen"])
        self.press(title, "Escape")
        code, _, err = finish(process, timeout=30)
        self.assertEqual(code, 2, err)
        self.assertEqual(self.desk.cups.jobs(), [], "nothing printed")

    def test_boxes_keep_the_job_message_and_translate_our_lines_and_the_button(self):
        port = self.desk.server.port
        no_cups = {"CUPS_SERVER": "/nonexistent/quenlap-no-cups.sock"}
        rows = [
            Box("es_ES.UTF-8", "1001/label.fr3", ["HTTP/1.1 404 Not Found.",
                "Al descargar la plantilla de etiqueta label.fr3 desde 127.0.0.1:%d." % port],
                "Aceptar", failing="template"),
            Box("es_ES.UTF-8", "1001/label.fr3", ["HTTP/1.1 404 Not Found.",
                "Al pedir los datos de la etiqueta 1001 a 127.0.0.1:%d." % port],
                "Aceptar", failing="record"),
            Box("de_DE.UTF-8", "1001/label.fr3?copies=abc", ["'abc' is not a valid integer value.",
                "Beim Lesen der Anzahl der Kopien aus dem Link."], "OK"),
            Box("pt_BR.UTF-8", "1001/label.fr3", ["HTTP/1.1 404 Not Found.",
                "Ao buscar os dados da etiqueta 1001 em 127.0.0.1:%d." % port], "OK",
                failing="record"),
            # Our own message, all of it in the desk's words; nothing printed.
            Box("es_ES.UTF-8", "1001/label.fr3", [
                "No hay ninguna impresora instalada.\nAñada una en la configuración de impresoras "
                "del equipo y vuelva a imprimir la etiqueta."], "Aceptar", code=2, env=no_cups),
        ]
        for row in rows:
            with self.subTest(locale=row.locale, failing=row.failing, text=row.labels[0]):
                self.failing = row.failing
                process = self.start(row.locale, row.rest, row.env)
                box = self.window("dialog", "quenlap", process)
                self.assertEqual(nodes(box, "label"), row.labels)
                self.assertEqual(nodes(box, "push button"), [row.button])
                self.press("quenlap", "Return")
                code, _, err = finish(process, timeout=30)
                self.assertEqual(code, row.code, err)
                self.assertEqual(err, "", "the message went to the box, not standard error")

if __name__ == "__main__":
    unittest.main()
