"""A click on an lbl link in Firefox ESR and in Chromium (Debian's packages), shown under Xvfb (a
headless browser never launches handlers), fresh profiles, with the browser policy for the label
server's origin: no browser question, Quenlap's print dialog, Return, and the label on the queue.
A page of another origin with the same link still gets the browser's question; and the policy
script takes nothing but plain origins, leaving other policies in place."""
import json
import os
import pathlib
import signal
import subprocess
import time
import unittest

from desk import PATIENT, Desk, label_answer
from label_server import Answer, LabelServer
from quenlap_e2e import SOURCE_DIR

BUILD_DIR = pathlib.Path(os.environ.get("QUENLAP_BUILD_DIR", ""))
POLICY = SOURCE_DIR / "scripts" / "browser-policy"
# The files the policy script writes; kept and put back as they were.
POLICY_FILES = [pathlib.Path("/etc/firefox/policies/policies.json"),
                pathlib.Path("/etc/chromium/policies/managed/quenlap-lbl.json")]
KEY = "AutoLaunchProtocolsFromOrigins"

BROWSERS = {
    "firefox": lambda profile, url: ["firefox-esr", "--no-remote", "--new-instance",
                                     "--profile", str(profile), url],
    # As root Chromium needs --no-sandbox; the rest keeps it off the network it cannot reach.
    "chromium": lambda profile, url: ["chromium", "--no-sandbox", "--no-first-run",
                                      "--disable-background-networking",
                                      "--disable-component-update", "--disable-sync",
                                      "--disable-gpu", "--user-data-dir=" + str(profile), url],
}


def page(link):
    """A page that is all one link, so a click anywhere follows it. It asks for /painted once
    painted (a click before that may be lost) and for /clicked when the link is clicked."""
    return ('<!doctype html><title>Labels</title><a href="%s" style="display:block;height:100vh" '
            'onclick="fetch(\'/clicked\')">Print the label</a><script>requestAnimationFrame(() => '
            'requestAnimationFrame(() => fetch(\'/painted\')))</script>' % link).encode()


def site(link):
    """The answers of a site that serves the page."""
    def answer(request):
        if request.target == "/":
            return Answer(headers=(("Content-Type", "text/html"),), body=page(link))
        if request.target in ("/painted", "/clicked"):
            return Answer(status="204 No Content")
        return label_answer(request)
    return answer


def keep_policies(test):
    """Puts the policy files back as they were when `test` ends."""
    kept = {path: path.read_bytes() if path.exists() else None for path in POLICY_FILES}

    def restore():
        for path, data in kept.items():
            if data is None:
                path.unlink(missing_ok=True)
                try:
                    os.removedirs(path.parent)  # the folders the policy made, when left empty
                except OSError:
                    pass
            else:
                # The policy script's --remove takes away the folders it leaves empty.
                path.parent.mkdir(parents=True, exist_ok=True)
                path.write_bytes(data)
    test.addCleanup(restore)


class PolicyScriptTest(unittest.TestCase):
    def setUp(self):
        keep_policies(self)
        for path in POLICY_FILES:
            path.unlink(missing_ok=True)

    def policy(self, *args):
        return subprocess.run([str(POLICY), *args], capture_output=True, text=True)

    def test_only_a_plain_origin_is_taken(self):
        refused = ["*", "http://*", "http://*.clinic", "lbl://srv:81", "file:///srv", "srv:81",
                   "http://srv:81/morvik", "http://srv:81/?a", "http://ana@srv", "http://srv:99999",
                   "http://srv:81x", "--all"]
        for text in refused:
            with self.subTest(origin=text):
                self.assertNotEqual(self.policy(text).returncode, 0)
                self.assertFalse(any(path.exists() for path in POLICY_FILES))
        accepted = [("http://labels.clinic:81", "http://labels.clinic:81"),
                    ("HTTP://Labels.Clinic:80/", "http://labels.clinic"),
                    ("https://labels.clinic:443", "https://labels.clinic"),
                    ("http://[fd00::5]:81", "http://[fd00::5]:81")]
        for text, origin in accepted:
            with self.subTest(origin=text):
                result = self.policy(text)
                self.assertEqual(result.returncode, 0, result.stderr)
                entry = [{"protocol": "lbl", "allowed_origins": [origin]}]
                self.assertEqual(json.loads(POLICY_FILES[1].read_text()), {KEY: entry})
                self.assertEqual(json.loads(POLICY_FILES[0].read_text()),
                                 {"policies": {KEY: entry}})

    def test_firefox_policies_of_others_stay(self):
        zoom = {"protocol": "zoommtg", "allowed_origins": ["https://zoom.example"]}
        old_lbl = {"protocol": "lbl", "allowed_origins": ["http://old.clinic"]}
        POLICY_FILES[0].parent.mkdir(parents=True, exist_ok=True)
        POLICY_FILES[0].write_text(json.dumps(
            {"policies": {"DisableTelemetry": True, KEY: [zoom, old_lbl]}}))
        self.assertEqual(self.policy("http://labels.clinic:81").returncode, 0)
        new_lbl = {"protocol": "lbl", "allowed_origins": ["http://labels.clinic:81"]}
        self.assertEqual(json.loads(POLICY_FILES[0].read_text()),
                         {"policies": {"DisableTelemetry": True, KEY: [zoom, new_lbl]}})
        self.assertEqual(self.policy("--remove").returncode, 0)
        self.assertEqual(json.loads(POLICY_FILES[0].read_text()),
                         {"policies": {"DisableTelemetry": True, KEY: [zoom]}})
        self.assertFalse(POLICY_FILES[1].exists())


class BrowserTest(unittest.TestCase):
    def setUp(self):
        keep_policies(self)
        self.desk = Desk(self, "BundleBrowser", site(None))
        # The page's link names the label server's port, known once it listens.
        self.desk.server.answer = site(self.desk.link("77/label.fr3?userid=o'brien jr"))
        # A link to the same label server on a page of another origin, which the policy does not
        # name.
        self.other = LabelServer(site(self.desk.link("78/label.fr3?userid=other")))
        self.addCleanup(self.other.stop)
        prefix = self.desk.home / ".local"
        for command in (["cmake", "--install", str(BUILD_DIR), "--prefix", str(prefix)],
                        [str(prefix / "bin/quenlap"), "--register"],
                        [str(POLICY), self.desk.origin]):
            code, out = self.desk.run(*command)
            self.assertEqual(code, 0, out)

    def xdotool(self, *args):
        display = {**os.environ, "DISPLAY": self.desk.x.display}
        return subprocess.run(["xdotool", *args], env=display, capture_output=True,
                              text=True).stdout.split()

    def start(self, browser):
        profile = self.desk.home / ("profile-" + browser)
        profile.mkdir()
        process = subprocess.Popen(
            BROWSERS[browser](profile, "http://127.0.0.1:%d/" % self.other.port),
            env=self.desk.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
            start_new_session=True)

        def stop():
            os.killpg(process.pid, signal.SIGKILL)
            process.wait()
        self.addCleanup(stop)

    @staticmethod
    def served(server, target, timeout=30):
        """Whether `server` was asked for `target` (waiting up to `timeout` seconds)."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if any(r.target == target for r in server.requests):
                return True
            time.sleep(0.1)
        return False

    def click_link(self, server):
        """Clicks the page once it is painted; the browser's window id. A click is lost while the
        page loads anew, or under a browser question that came late for the previous page:
        Escape answers that one with Cancel, and the click is tried again."""
        self.assertTrue(self.served(server, "/painted"), "the page was not painted")
        # The window takes the page's title a moment after the page paints, on a busy machine.
        deadline = time.monotonic() + 15
        wids = self.xdotool("search", "--onlyvisible", "--name", "^Labels")
        while not wids and time.monotonic() < deadline:
            time.sleep(0.2)
            wids = self.xdotool("search", "--onlyvisible", "--name", "^Labels")
        self.assertTrue(wids, "no browser window shows the page")
        for _ in range(5):
            self.xdotool("mousemove", "--window", wids[0], "300", "400", "click", "1")
            if self.served(server, "/clicked", timeout=3):
                return wids[0]
            self.xdotool("windowfocus", "--sync", wids[0], "key", "--clearmodifiers", "Escape")
        self.fail("the clicks did not reach the link")

    def check_browser(self, browser):
        self.start(browser)
        # The other origin first: its click must end at the browser's question, not at Quenlap.
        wid = self.click_link(self.other)
        # Escape answers the question with Cancel; then to the label server's own page, typed
        # again while the keys come too early for the address bar.
        for _ in range(5):
            self.xdotool("windowfocus", "--sync", wid, "key", "--clearmodifiers", "Escape")
            self.xdotool("key", "--clearmodifiers", "ctrl+l")
            self.xdotool("type", "--delay", "20", self.desk.origin + "/")
            self.xdotool("key", "--clearmodifiers", "Return")
            if self.served(self.desk.server, "/", timeout=5):
                break
        self.click_link(self.desk.server)
        self.assertTrue(self.desk.confirm_print_dialog(), "Quenlap's print dialog")
        texts = self.desk.cups.texts()
        self.assertEqual(len(texts), 1)
        self.assertIn(PATIENT, texts[0])
        # Only the label server's own page opened Quenlap.
        self.assertEqual([r.target for r in self.desk.server.requests if "?userid=" in r.target],
                         ["/morvik/tools/label/?userid=o%27brien%20jr&id=77"])

    def test_firefox_esr(self):
        self.check_browser("firefox")

    def test_chromium(self):
        self.check_browser("chromium")


if __name__ == "__main__":
    unittest.main()
