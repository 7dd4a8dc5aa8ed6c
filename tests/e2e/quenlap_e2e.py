"""Helpers for running the built quenlap as a user meets it: a copy in a folder of its own
(the template lands beside the executable), with or without a display."""
import json
import os
import pathlib
import re
import shutil
import subprocess
import tempfile
import time
import unittest

QUENLAP_BIN = pathlib.Path(os.environ.get("QUENLAP_BIN", ""))
SOURCE_DIR = pathlib.Path(os.environ.get("QUENLAP_SOURCE_DIR", pathlib.Path(__file__).parents[2]))


class Installed:
    """A copy of the program in a fresh folder, removed afterwards."""

    def __init__(self, name="quenlap"):
        if not QUENLAP_BIN.is_file():
            raise AssertionError("QUENLAP_BIN does not name the built program")
        self.folder = pathlib.Path(tempfile.mkdtemp(prefix="quenlap-e2e-"))
        self.exe = self.folder / name
        shutil.copy2(QUENLAP_BIN, self.exe)
        # The translations go beside the program, as installing puts them.
        shutil.copytree(QUENLAP_BIN.parent / "locale", self.folder / "locale")

    def remove(self):
        shutil.rmtree(self.folder, ignore_errors=True)

    def start(self, *args, display=None, env=None, wrapper=()):
        """`wrapper`: a command line the program runs under, such as valgrind's."""
        environment = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
        environment["NO_AT_BRIDGE"] = "1"
        if display:
            environment["DISPLAY"] = display
        environment.update(env or {})
        return subprocess.Popen([*wrapper, str(self.exe), *args], env=environment, stdin=subprocess.DEVNULL,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE)

    def run(self, *args, timeout=60, **kwargs):
        """Exit code, standard output and standard error (line ends as written)."""
        process = self.start(*args, **kwargs)
        return finish(process, timeout)


def finish(process, timeout=60):
    out, err = process.communicate(timeout=timeout)
    return process.returncode, out.decode("utf-8", "replace"), err.decode("utf-8", "replace")


class Xvfb:
    """A private X server; there is no window manager, as on a bare kiosk session."""

    def __init__(self):
        if not shutil.which("Xvfb"):
            raise AssertionError("Xvfb is not installed (scripts/setup installs it)")
        read, write = os.pipe()
        # -noreset: without it the server resets whenever its last client leaves, and a program
        # connecting during the reset finds no display now and then.
        self.process = subprocess.Popen(
            ["Xvfb", "-screen", "0", "1280x1024x24", "-nolisten", "tcp", "-noreset",
             "-displayfd", str(write)],
            pass_fds=(write,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write)
        with os.fdopen(read) as f:
            number = f.readline().strip()
        if not number:
            self.process.kill()
            raise RuntimeError("Xvfb did not start")
        self.display = ":" + number

    def stop(self):
        self.process.terminate()
        self.process.wait(timeout=10)

    def find_window(self, title, timeout=20):
        """The id of the visible window whose title is exactly `title`."""
        result = subprocess.run(
            ["timeout", str(timeout), "xdotool", "search", "--sync", "--onlyvisible", "--name",
             "^" + title + "$"],
            env={**os.environ, "DISPLAY": self.display}, capture_output=True, text=True)
        ids = result.stdout.split()
        return ids[0] if ids else None

    def window_text(self, wid):
        return subprocess.run(["xdotool", "getwindowname", wid],
                              env={**os.environ, "DISPLAY": self.display},
                              capture_output=True, text=True).stdout.strip()

    def screenshot(self, wid):
        """The window's pixels as (width, height, rows of (r, g, b)), read with xwd."""
        import struct
        data = subprocess.run(["xwd", "-silent", "-id", wid],
                              env={**os.environ, "DISPLAY": self.display}, capture_output=True,
                              check=True).stdout
        fields = struct.unpack(">25I", data[:100])
        header_size, width, height = fields[0], fields[4], fields[5]
        bits, per_line, colours, order = fields[11], fields[12], fields[19], fields[7]
        if bits != 32:
            raise AssertionError("xwd gave %d bits a pixel" % bits)
        pixels = data[header_size + colours * 12:]
        rows = []
        for y in range(height):
            line = pixels[y * per_line:y * per_line + width * 4]
            # 0x00RRGGBB words, in the byte order the header gives.
            rows.append([(p[2], p[1], p[0]) if order == 0 else (p[1], p[2], p[3])
                         for p in (line[i:i + 4] for i in range(0, width * 4, 4))])
        return width, height, rows

    def press_until_exit(self, wid, key, process, timeout=20):
        """Focus the window and press `key` every second until `process` has ended: a dialog may
        ignore keys until it has filled in."""
        deadline = time.monotonic() + timeout
        while process.poll() is None and time.monotonic() < deadline:
            subprocess.run(["xdotool", "windowfocus", "--sync", wid, "key", "--clearmodifiers", key],
                           env={**os.environ, "DISPLAY": self.display}, capture_output=True)
            try:
                process.wait(timeout=1)
            except subprocess.TimeoutExpired:
                pass
        return process.poll()


RENDER_BIN = pathlib.Path(os.environ.get("QUENLAP_RENDER_BIN", ""))


def render(template, record, out, *args, env=None):
    """Runs quenlap-render, with `env` added to the environment; returns its exit code and
    standard error."""
    if not RENDER_BIN.is_file():
        raise AssertionError("QUENLAP_RENDER_BIN does not name quenlap-render")
    result = subprocess.run([str(RENDER_BIN), str(template), str(record), "-o", str(out), *args],
                            capture_output=True, timeout=60, env={**os.environ, **(env or {})})
    return result.returncode, result.stderr.decode("utf-8", "replace")


UNIT_PT = 72 / 96  # one report unit in PDF points


def pdf_pages(path):
    """Per page of the PDF, its height and its words as (text, xMin, yMin, xMax, yMax), all in
    report units, as pdftotext -bbox reads them."""
    html = subprocess.run(["pdftotext", "-bbox", str(path), "-"],
                          capture_output=True, text=True, check=True).stdout
    pages = []
    for body in html.split("<page ")[1:]:
        height = float(re.match(r'width="[\d.]+" height="([\d.]+)"', body).group(1)) / UNIT_PT
        words = [(m.group(5),) + tuple(float(m.group(i)) / UNIT_PT for i in range(1, 5))
                 for m in re.finditer(r'<word xMin="(-?[\d.]+)" yMin="(-?[\d.]+)" xMax="(-?[\d.]+)" '
                                      r'yMax="(-?[\d.]+)">([^<]*)</word>', body)]
        pages.append((height, words))
    return pages


def pdf_words(path):
    """The words of every page of the PDF, as pdf_pages gives them."""
    return [w for _, words in pdf_pages(path) for w in words]


class RenderCase(unittest.TestCase):
    """Templates rendered by quenlap-render with the class's RECORD, in a scratch folder."""

    RECORD = {}

    def setUp(self):
        self.folder = pathlib.Path(tempfile.mkdtemp(prefix="quenlap-render-"))
        self.addCleanup(shutil.rmtree, self.folder, True)
        self.record = self.folder / "record.json"
        self.record.write_text(json.dumps(self.RECORD), encoding="utf-8")

    def render(self, data, out, *args):
        path = self.folder / "t.fr3"
        path.write_bytes(data)
        return render(path, self.record, self.folder / out, *args)


def read_png(path):
    """(width, height, rows of (r, g, b)) of an 8-bit RGB or RGBA PNG without interlacing."""
    import struct
    import zlib
    data = pathlib.Path(path).read_bytes()
    assert data[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG"
    pos, chunks, header = 8, [], None
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            chunks.append(body)
        pos += 12 + length
    width, height, depth, colour, _, _, interlace = header
    assert depth == 8 and colour in (2, 6) and interlace == 0, header
    channels = 3 if colour == 2 else 4
    raw = zlib.decompress(b"".join(chunks))
    stride = width * channels
    rows, previous = [], bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - channels] if i >= channels else 0
            b = previous[i]
            c = previous[i - channels] if i >= channels else 0
            if kind == 1:
                line[i] = (line[i] + a) & 255
            elif kind == 2:
                line[i] = (line[i] + b) & 255
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append([tuple(line[x * channels:x * channels + 3]) for x in range(width)])
        previous = line
    return width, height, rows


def write_png(path, width, height, rgb):
    """A one-colour RGB PNG, for picture fixtures."""
    return write_png_rows(path, [[rgb] * width] * height)


def write_png_rows(path, rows):
    """An RGB PNG of rows of (r, g, b), as read_png gives them."""
    import struct
    import zlib

    def chunk(kind, body):
        return (struct.pack(">I", len(body)) + kind + body
                + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF))
    raw = b"".join(b"\x00" + b"".join(bytes(p) for p in row) for row in rows)
    header = struct.pack(">IIBBBBB", len(rows[0]), len(rows), 8, 2, 0, 0, 0)
    data = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw))
            + chunk(b"IEND", b""))
    pathlib.Path(path).write_bytes(data)
    return data


class PrintSystem:
    """cupsd with queues that keep what they are sent (capture-backend), as root. Starts cupsd
    when it is not running and stops it again; each queue writes into a folder of its own."""

    BACKEND = pathlib.Path("/usr/lib/cups/backend/quenlapcapture")

    def __init__(self, queues=("TestLabel", "Zebra_Thermal"), default="TestLabel",
                 resolutions=None, drivers=None):
        """`resolutions`: queue name to the dots per inch it reports, as a label printer does.
        `drivers`: queue name to (driver PPD, its options, whether to keep the CUPS raster the
        driver is given rather than what the driver makes of it)."""
        self.cupsd = None
        if "is running" not in self._lpstat("-r"):
            self.log = tempfile.TemporaryFile()
            self.cupsd = subprocess.Popen(["cupsd", "-f"], stdout=self.log, stderr=self.log,
                                          start_new_session=True)
            deadline = time.monotonic() + 20
            while "is running" not in self._lpstat("-r"):
                if time.monotonic() > deadline or self.cupsd.poll() is not None:
                    raise RuntimeError("cupsd did not start")
                time.sleep(0.1)
        # CUPS runs a backend as root only when nobody else may write it.
        shutil.copyfile(SOURCE_DIR / "tools" / "capture-backend", self.BACKEND)
        os.chmod(self.BACKEND, 0o700)
        self.root = pathlib.Path(tempfile.mkdtemp(prefix="quenlap-spool-"))
        self.queues = {}
        for name in queues:
            folder = self.root / name
            folder.mkdir()
            subprocess.run(["lpadmin", "-p", name, "-E", "-v", "quenlapcapture:%s" % folder,
                            "-m", "raw"], check=True, capture_output=True)
            self.queues[name] = folder
            if (resolutions or {}).get(name):
                subprocess.run(["lpadmin", "-p", name, "-o",
                                "printer-resolution-default=%ddpi" % resolutions[name]],
                               check=True, capture_output=True)
        for name, (ppd, options, raster) in (drivers or {}).items():
            folder = self.root / name
            folder.mkdir()
            command = ["lpadmin", "-p", name, "-E", "-v", "quenlapcapture:%s" % folder, "-m", ppd]
            for option in options:
                command += ["-o", option]
            subprocess.run(command, check=True, capture_output=True)
            if raster:
                self._take_raster(name)
            self.queues[name] = folder
        if default:
            subprocess.run(["lpadmin", "-d", default], check=True, capture_output=True)

    def _take_raster(self, name):
        """Makes the queue's printer one that takes CUPS raster itself: its driver's settings
        (sizes, resolution) stay, and the backend keeps the raster the driver would be given."""
        installed = pathlib.Path("/etc/cups/ppd/%s.ppd" % name).read_bytes()
        lines = [l for l in installed.split(b"\n") if not l.startswith(b"*cupsFilter")]
        lines.insert(1, b'*cupsFilter: "application/vnd.cups-raster 0 -"')
        ppd = self.root / (name + ".ppd")
        ppd.write_bytes(b"\n".join(lines))
        subprocess.run(["lpadmin", "-p", name, "-P", str(ppd)], check=True, capture_output=True)

    @staticmethod
    def _lpstat(*args):
        return subprocess.run(["lpstat", *args], capture_output=True, text=True).stdout

    def stop(self):
        for name in self.queues:
            subprocess.run(["lpadmin", "-x", name], capture_output=True)
        shutil.rmtree(self.root, ignore_errors=True)
        if self.cupsd:
            self.cupsd.terminate()
            self.cupsd.wait(timeout=20)

    def jobs(self, queue="TestLabel", timeout=20):
        """The jobs a queue has captured once CUPS has nothing pending: (pdf path, meta dict)."""
        deadline = time.monotonic() + timeout
        while self._lpstat("-o").strip() and time.monotonic() < deadline:
            time.sleep(0.1)
        found = []
        for pdf in sorted(self.queues[queue].glob("job-*.pdf")):
            meta = dict(line.split("=", 1) for line in
                        pdf.with_suffix(".meta").read_text().splitlines() if "=" in line)
            found.append((pdf, meta))
        return found

    def clear(self):
        subprocess.run(["cancel", "-a", "-x"], capture_output=True)
        for folder in self.queues.values():
            for f in folder.iterdir():
                f.unlink()


class DeskCase(unittest.TestCase):
    """Tests on a desk of their own: a private X server and the print system `print_system()`
    makes, shared by the class's tests."""

    @classmethod
    def print_system(cls):
        return PrintSystem(("TestLabel",))

    @classmethod
    def setUpClass(cls):
        cls.x = Xvfb()
        try:
            cls.cups = cls.print_system()
        except Exception:
            cls.x.stop()
            raise

    @classmethod
    def tearDownClass(cls):
        cls.cups.stop()
        cls.x.stop()
