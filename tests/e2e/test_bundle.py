"""The release bundle on a desk without build tools: `--target package` made, unpacked, installed
with its script into a scratch home (the build tree off PATH), opened through xdg-open, upgraded,
uninstalled, also once the program no longer starts; and on desks that lack a library or a font,
refused with the package to install."""
import os
import pathlib
import platform
import re
import shutil
import subprocess
import tempfile
import unittest

from desk import PATIENT, Desk
from quenlap_e2e import QUENLAP_BIN, SOURCE_DIR, finish

BUILD_DIR = pathlib.Path(os.environ.get("QUENLAP_BUILD_DIR", ""))

# Runs a command with one file made absent: its folder is covered with links to everything else
# in it, in a mount namespace of the command's own.
HIDE = r'''
set -e
file=$1; shift
dir=$(dirname "$file"); farm=$(mktemp -d); orig=$(mktemp -d)
mount --bind "$dir" "$orig"
for f in "$orig"/* "$orig"/.[!.]*; do
  [ -e "$f" ] || [ -L "$f" ] || continue
  [ "${f##*/}" = "${file##*/}" ] || ln -s "$f" "$farm/"
done
mount --bind "$farm" "$dir"
exec "$@"
'''


class BundleTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        built = subprocess.run(["cmake", "--build", str(BUILD_DIR), "--target", "package"],
                               capture_output=True, text=True)
        if built.returncode != 0:
            raise AssertionError("package: " + built.stdout + built.stderr)
        version = subprocess.run([str(QUENLAP_BIN), "--version"], capture_output=True,
                                 text=True).stdout.split()[1]
        cls.bundle = BUILD_DIR / ("quenlap-%s-linux-%s.tar.gz" % (version, platform.machine()))

    def setUp(self):
        self.assertTrue(self.bundle.is_file(), self.bundle)
        self.desk = Desk(self, "BundleRelease")
        unpacked = pathlib.Path(tempfile.mkdtemp(prefix="quenlap-bundle-"))
        self.addCleanup(shutil.rmtree, unpacked, True)
        subprocess.run(["tar", "-xzf", str(self.bundle), "-C", str(unpacked)], check=True)
        (self.top,) = unpacked.iterdir()
        self.assertEqual(self.top.name + ".tar.gz", self.bundle.name)
        # Nothing of the build: the desk has only what the bundle brings.
        self.desk.env["PATH"] = os.pathsep.join(
            p for p in os.environ["PATH"].split(os.pathsep)
            if p and not p.startswith((str(BUILD_DIR), str(SOURCE_DIR))))
        self.app = self.desk.home / ".local/lib/quenlap"

    def install(self, *args):
        return self.desk.run(str(self.top / "install"), *args)

    def test_install_open_upgrade_and_uninstall_without_a_trace(self):
        self.assertEqual(sorted(p.name for p in self.top.iterdir()),
                         ["INSTALL", "bin", "browser-policy", "install", "lib"])
        code, out = self.install()
        self.assertEqual(code, 0, out)
        self.assertEqual(self.desk.handler(), "quenlap.desktop")
        self.assertEqual((self.desk.home / ".local/bin/quenlap").resolve(), self.app / "quenlap")
        # The program finds its translations beside itself, started through the link on PATH.
        code, out = self.desk.run("env", "LC_ALL=es_ES.UTF-8",
                                  str(self.desk.home / ".local/bin/quenlap"), "--help")
        self.assertEqual(code, 0, out)
        self.assertTrue(out.startswith("Uso: quenlap [--] ENLACE\n"), out)
        entry = (self.desk.home / ".local/share/applications/quenlap.desktop").read_text()
        self.assertIn("\nExec=%s -- %%u\n" % (self.app / "quenlap"), entry)

        opener = subprocess.Popen(
            ["xdg-open", self.desk.link("77/label.fr3?userid=jdoe&copies=1")], env=self.desk.env,
            stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        if not self.desk.confirm_print_dialog():
            opener.kill()
            self.fail("no print dialog: " + finish(opener)[2])
        code, _, err = finish(opener, timeout=30)
        self.assertEqual(code, 0, err)
        texts = self.desk.cups.texts()
        self.assertEqual(len(texts), 1)
        self.assertIn(PATIENT, texts[0])
        self.assertTrue((self.app / "label.fr3").is_file(), "the template kept beside the program")

        (self.app / "quenlap").write_bytes(b"an older program")
        code, out = self.install()
        self.assertEqual(code, 0, "upgrade: " + out)
        self.assertEqual((self.app / "quenlap").read_bytes(),
                         (self.top / "lib/quenlap/quenlap").read_bytes())
        self.assertTrue((self.app / "label.fr3").is_file(), "an upgrade keeps the templates")
        self.assertEqual(self.desk.handler(), "quenlap.desktop")

        code, out = self.install("--uninstall")
        self.assertEqual(code, 0, out)
        self.assertIn("Removing the templates Quenlap kept in %s:\n  label.fr3\nQuenlap is "
                      "uninstalled." % self.app, out)
        self.assertNoTrace()

    def assertNoTrace(self):
        self.assertEqual(self.desk.handler(), "")
        for path in self.desk.home.rglob("*"):
            self.assertNotIn("quenlap", path.name, path)
            if path.is_file():
                text = path.read_text(errors="replace")
                self.assertNotIn("quenlap", text, path)
                self.assertNotIn("lbl", text, path)

    def without(self, path, *command):
        """Runs `command` on the desk as if `path` were not there."""
        # The folder as it really is; the loader's cache may name it by another path.
        hidden = os.path.join(os.path.realpath(os.path.dirname(path)), os.path.basename(path))
        return self.desk.run("unshare", "--mount", "sh", "-c", HIDE, "hide", hidden, *command)

    def libraries(self):
        """The program's libraries, by the name it asks for, where the loader finds them."""
        return dict(re.findall(r"^\s*(\S+) => (/\S+)", subprocess.run(
            ["ldd", str(self.top / "lib/quenlap/quenlap")], capture_output=True,
            text=True).stdout, re.M))

    def test_uninstall_when_the_program_no_longer_starts(self):
        code, out = self.install()
        self.assertEqual(code, 0, out)
        zint = [path for name, path in self.libraries().items() if name.startswith("libzint.")]
        code, out = self.without(zint[0], str(self.top / "install"), "--uninstall")
        self.assertEqual(code, 0, out)
        self.assertIn("error while loading shared libraries", out, "the program did not start")
        self.assertNoTrace()

    def test_a_desk_without_a_library_or_font_is_told_the_package_and_gets_nothing(self):
        linked = self.libraries()
        # The XML reader is linked in: nothing to install for it.
        self.assertFalse([name for name in linked if name.startswith("libpugixml.")], linked)
        rows = [linked[name] for name in linked
                if name.startswith(("libgtk-3.", "libcups.", "libzint.", "libharfbuzz-subset.",
                                    "libgnutls."))]
        self.assertEqual(len(rows), 5, linked)
        rows += ["/usr/share/fonts/truetype/crosextra/Carlito-Regular.ttf",
                 "/usr/share/wine/fonts/tahoma.ttf"]
        for path in rows:
            with self.subTest(absent=path):
                owner = subprocess.run(["dpkg-query", "-S", os.path.realpath(path)],
                                       capture_output=True, text=True, check=True).stdout
                package = owner.split(":")[0].split(",")[0]
                code, out = self.without(path, str(self.top / "install"))
                self.assertEqual(code, 1, out)
                self.assertIn("not have:\n  %s\n" % package, out)
                self.assertIn("sudo apt-get install %s)" % package, out)
                self.assertFalse(self.app.exists(), "nothing installed")
                self.assertEqual(self.desk.handler(), "")


if __name__ == "__main__":
    unittest.main()
