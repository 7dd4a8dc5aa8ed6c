"""Labels printed through the print dialog to CUPS queues with the label and office printer drivers
CUPS ships, decoded back to the printer's dots: every barcode scans, every bar and gap is a whole
number of modules, the page is the paper the label was meant for, and the text lies where
quenlap-render --dpi puts it. Zebra ZPL queues keep what the driver sends; the other queues keep
the CUPS raster their driver is given (same sizes, resolution and rasterizer)."""
import os
import pathlib
import shutil
import subprocess
import tempfile
import unittest

import printer_dots as dots
from label_server import Answer, LabelServer
from quenlap_e2e import (DeskCase, SOURCE_DIR, Installed, PrintSystem, finish, read_png, render)

SAMPLE = SOURCE_DIR / "tools" / "sample"
MM = 96 / 25.4  # report units per millimetre
RECORD = (SAMPLE / "records" / "1001.json").read_bytes()


def barcode(name, kind, left, top, width, height, text):
    if kind == "bcCodeQR":
        return ('<TfrxBarcode2DView Name="%s" Left="%g" Top="%g" Width="%g" Height="%g" '
                'BarType="%s" BarProperties.PixelSize="4" Rotation="0" Text="%s"/>'
                % (name, left, top, width, height, kind, text))
    return ('<TfrxBarCodeView Name="%s" Left="%g" Top="%g" Width="%g" Height="%g" BarType="%s" '
            'Rotation="0" ShowText="False" Zoom="1" Text="%s"/>'
            % (name, left, top, width, height, kind, text))


# A 2.25 by 4 in label with one barcode of each kind, no margins: objects sit at page units.
KINDS = [("Code128", "bcCode128", 10, 10, 190, 70, "RM-2026-004517", "RM-2026-004517"),
         ("Code39", "bcCode39", 10, 95, 190, 70, "HC778812", "HC778812"),
         ("Ean13", "bcCodeEAN13", 30, 180, 150, 70, "590123412345", "5901234123457"),
         ("Qr", "bcCodeQR", 40, 265, 110, 110, "RM-2026-004517 MR", "RM-2026-004517 MR")]
# Rules between the barcodes, (top, width in mm): the thinnest a label is likely to have.
RULES = [(87.5, 0.25), (172.5, 0.1)]
KINDS_LABEL = ('<?xml version="1.0" encoding="utf-8"?><TfrxReport Version="6.9.12">'
               '<Datasets><item DataSetName="FR1"/></Datasets>'
               '<TfrxReportPage Name="Page1" PaperWidth="57.15" PaperHeight="101.6" '
               'LeftMargin="0" RightMargin="0" TopMargin="0" BottomMargin="0">'
               '<TfrxMasterData Name="MasterData1" Height="380" Top="0" Width="216" '
               'DataSetName="FR1" RowCount="0">%s'
               '<TfrxMemoView Name="Name" Left="10" Top="350" Width="190" Height="20" '
               'Font.Name="Arial" Font.Height="-13" ParentFont="False" '
               'Text="[FR1.&#34;FNAME&#34;] [FR1.&#34;LNAME&#34;]"/>%s'
               '</TfrxMasterData></TfrxReportPage></TfrxReport>'
               % ("".join(barcode(*k[:7]) for k in KINDS),
                  "".join('<TfrxLineView Name="Rule%d" Left="10" Top="%g" Width="190" Height="0" '
                          'Frame.Typ="4" Frame.Width="%g"/>' % (i, top, mm * MM)
                          for i, (top, mm) in enumerate(RULES)))).encode()

# label name: (template, its size in mm, what its barcodes read, the boxes of its 1D barcodes as
# (left, top, width, height) in report units from the paper's corner)
LABELS = {
    "sample": ((SAMPLE / "templates" / "label.fr3").read_bytes(), (50.8, 25.4),
               ["RM-2026-004517"], [(1.5 * MM + 8, 1 * MM + 44, 160, 26)]),
    "large": ((SOURCE_DIR / "layouts" / "large.fr3").read_bytes(), (105, 105), None,
              [(4.6 * MM + 200.095, 8.6 * MM + 120.724, 127, 20.636)]),
    "kinds": (KINDS_LABEL, (57.15, 101.6), [k[7] for k in KINDS],
              [k[2:6] for k in KINDS if k[1] != "bcCodeQR"]),
}

LETTER = (215.9, 279.4)
PT = 25.4 / 72  # millimetres per point
# driver: its resolutions, and per label the paper it prints on as (width, height, left, top,
# turned) in mm, then the margins the printer cannot print on (left, top, right, bottom): its
# dots start at the printable area's corner. A label missing from a driver's table is wider than
# the printer's head.
DRIVERS = {
    "zebra": ((203, 300, 600), {"sample": (50.8, 25.4, 0, 0, False, 0, 0, 0, 0),
                                "large": (105, 105, 0, 0, False, 0, 0, 0, 0),
                                "kinds": (57.15, 101.6, 0, 0, False, 0, 0, 0, 0)}),
    "zebraep2": ((203, 300, 600), {"sample": (50.8, 25.4, 0, 0, False, 0, 0, 0, 0),
                                   "kinds": (57.15, 101.6, 0, 0, False, 0, 0, 0, 0)}),
    "zebraep1": ((203, 300, 600), {"sample": (50.8, 25.4, 0, 0, False, 0, 0, 0, 0),
                                   "kinds": (57.15, 101.6, 0, 0, False, 0, 0, 0, 0)}),
    # CPCL has no 2.25 by 4 in stock but takes sizes of its own.
    "zebracpl": ((203,), {"sample": (50.8, 25.4, 0, 0, False, 0, 0, 0, 0),
                          "kinds": (57.15, 101.6, 0, 0, False, 0, 0, PT, 0)}),
    # DYMO lists no 2 by 1 in stock and takes no other size: the label goes turned onto its
    # usual roll (1.125 by 3.5 in), inside the printer's margins.
    "dymo": ((136, 203, 300), {
        "sample": (81 * PT, 252 * PT, 2 * PT, 14.9 * PT, True, 2 * PT, 14.9 * PT, 2 * PT, 14.9 * PT),
        "kinds": (57.15, 101.6, 0, 0, False, 2 * PT, 14.9 * PT, 2 * PT, 14.9 * PT)}),
    "intelbar": ((300,), {label: LABELS[label][1] + (0, 0, False, 0, 5.76 * PT, 0, 5.76 * PT)
                          for label in LABELS}),
    # Office printers: on the loaded sheet, at the printable area's top-left corner.
    "laserjet": ((150, 300, 600), {label: LETTER + (18 * PT, 36 * PT, False) + (18 * PT, 36 * PT) * 2
                                   for label in LABELS}),
    "generic": ((300,), {label: LETTER + (12 * PT, 12 * PT, False) + (12 * PT,) * 4
                         for label in LABELS}),
}


def queue(driver, dpi):
    return "Drv_%s_%d" % (driver, dpi)


class LabelPrintersTest(DeskCase):
    @classmethod
    def print_system(cls):
        drivers = {}
        for driver, (resolutions, _) in DRIVERS.items():
            for dpi in resolutions:
                options = ["Resolution=%ddpi" % dpi] if len(resolutions) > 1 else []
                drivers[queue(driver, dpi)] = ("drv:///sample.drv/%s.ppd" % driver, options,
                                               driver != "zebra")
        return PrintSystem(queues=(), default=None, drivers=drivers)

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.folder = pathlib.Path(tempfile.mkdtemp(prefix="quenlap-dots-"))
        (cls.folder / "record.json").write_bytes(RECORD)
        cls.previews = {}

    @classmethod
    def tearDownClass(cls):
        super().tearDownClass()
        shutil.rmtree(cls.folder, ignore_errors=True)

    def preview(self, label, dpi):
        """quenlap-render's PNG of the label at the printer's resolution, as dots."""
        if (label, dpi) not in self.previews:
            template = self.folder / (label + ".fr3")
            template.write_bytes(LABELS[label][0])
            png = self.folder / ("%s-%d.png" % (label, dpi))
            code, err = render(template, self.folder / "record.json", png, "--dpi", str(dpi))
            self.assertEqual(code, 0, err)
            width, height, rows = read_png(png)
            self.previews[label, dpi] = (width, height,
                                         [bytes(int(sum(p) < 384) for p in r) for r in rows])
        return self.previews[label, dpi]

    def print_label(self, label, queue_name, env=None):
        """Prints the label through the dialog to the queue; the one job the queue received."""
        template = LABELS[label][0]

        def answer(request):
            if request.target.endswith(".fr3"):
                return Answer(body=template)
            return Answer(headers=(("Content-Type", "application/json"),), body=RECORD)
        server = LabelServer(answer)
        app = Installed()
        try:
            process = app.start("--", "lbl://127.0.0.1:%d/1001/label.fr3?userid=jdoe" % server.port,
                                display=self.x.display, env={"LPDEST": queue_name, **(env or {})})
            wid = self.x.find_window("Print label")
            if wid is None:
                process.kill()
                self.fail("no print dialog: " + finish(process)[2])
            self.x.press_until_exit(wid, "Return", process)
            code, _, err = finish(process, timeout=30)
            self.assertEqual(code, 0, err)
        finally:
            server.stop()
            app.remove()
        jobs = self.cups.jobs(queue_name, timeout=60)
        self.assertEqual(len(jobs), 1, "one job")
        data = jobs[0][0].read_bytes()
        for f in self.cups.queues[queue_name].iterdir():
            f.unlink()
        self.sent = data
        pages = dots.zpl_pages(data) if queue_name.startswith("Drv_zebra_") else \
            dots.raster_pages(data)
        self.assertEqual(len(pages), 1, "one page")
        return pages[0]

    def check(self, driver, dpi, label):
        page = self.print_label(label, queue(driver, dpi))
        paper_w, paper_h, left, top, turned, *margins = DRIVERS[driver][1][label]
        # The page is the paper's printable area, unscaled: ZPL rows are whole bytes, so its width
        # may be up to a byte more.
        slack = 8 if driver == "zebra" else 1
        printable_w = paper_w - margins[0] - margins[2]
        printable_h = paper_h - margins[1] - margins[3]
        self.assertLessEqual(abs(page[1] - printable_h / 25.4 * dpi), 1, "page height in dots")
        self.assertTrue(-1 <= page[0] - printable_w / 25.4 * dpi <= slack, "page width in dots")
        # The label's own area, turned back when it was turned onto the paper.
        width_mm, height_mm = LABELS[label][1]
        x0 = round((left - margins[0]) / 25.4 * dpi)
        y0 = round((top - margins[1]) / 25.4 * dpi)
        across, down = (height_mm, width_mm) if turned else (width_mm, height_mm)
        area = dots.crop(page, x0, y0, round(across / 25.4 * dpi), round(down / 25.4 * dpi))
        if turned:
            area = dots.turn_back(area)
        pgm = self.folder / ("%s-%d-%s.pgm" % (driver, dpi, label))
        dots.write_pgm(pgm, area)
        scanned = subprocess.run(["zbarimg", "-q", "--raw", str(pgm)], capture_output=True,
                                 text=True).stdout.split("\n")
        expected = LABELS[label][2]
        if expected:
            self.assertEqual(sorted(s for s in scanned if s), sorted(expected), "what scans")
        else:
            self.assertEqual(len([s for s in scanned if s]), 1, "the layout's barcode scans")
        # The preview without what the printer cannot print.
        mask = dots.crop((page[0], page[1], [b"\x01" * page[0]] * page[1]), x0, y0,
                         round(across / 25.4 * dpi), round(down / 25.4 * dpi))
        if turned:
            mask = dots.turn_back(mask)
        full = self.preview(label, dpi)
        preview = (full[0], full[1], [bytes(a & b for a, b in zip(r, m))
                                      for r, m in zip(full[2], mask[2] + [b""] * full[1])])
        self.assert_whole_modules(area, preview, dpi, label)
        if label != "large":  # its thin frames print where the preview shades them grey
            self.assert_text_in_place(area, preview)
        if label == "kinds":
            self.assert_crisp(area, dpi)

    def assert_crisp(self, area, dpi):
        """Thin rules print, at least a dot thick, along their whole length; no lone dots (the
        speckle a driver dithers out of grey edges)."""
        for top, mm in RULES:
            y = round(top * dpi / 96)
            longest = max(max(dots.runs(area[2][row])[:1] or [0])
                          for row in range(y - 2, y + 3))
            self.assertGreaterEqual(longest, round(190 * dpi / 96) - 2, "the %g mm rule" % mm)
        width, height, rows = area
        lone = [(x, y) for y in range(1, height - 1) for x in range(1, width - 1)
                if rows[y][x] and not any(rows[y + dy][x + dx] for dy in (-1, 0, 1)
                                          for dx in (-1, 0, 1) if dx or dy)]
        self.assertEqual(lone, [], "lone dots")

    def assert_whole_modules(self, area, preview, dpi, label):
        """Across the middle of each 1D barcode, the bars and gaps are the dots the preview draws
        (whole dots each, their lengths as the renderer works them out for the resolution), and
        stay so along the bars' height; the QR code's modules are whole and square."""
        if label == "kinds":
            qr = KINDS[3]
            qr_module = max(1, int(4 * dpi / 96))
            lengths = dots.runs(area[2][self.module_row(area, qr, qr_module, dpi)])
            self.assertTrue(lengths and all(n % qr_module == 0 for n in lengths),
                            "QR modules of %d dots: %s" % (qr_module, lengths))
        for left, top, width, height in LABELS[label][3]:
            y = round((top + height / 2) * dpi / 96)
            x0, x1 = round(left * dpi / 96) - 2, round((left + width) * dpi / 96) + 2
            lengths = dots.runs(area[2][y][x0:x1])
            self.assertGreater(len(lengths), 20, "bars at row %d" % y)
            self.assertEqual(lengths, dots.runs(preview[2][y][x0:x1]), "as the preview draws them")
            # Solid bars: the same along their middle half, no dot lost.
            reach = round(height / 4 * dpi / 96)
            broken = [row for row in range(y - reach, y + reach + 1)
                      if dots.runs(area[2][row][x0:x1]) != lengths]
            self.assertEqual(broken, [], "rows whose bars differ from row %d's" % y)

    @staticmethod
    def module_row(area, qr, module, dpi):
        """A row through the middle of a row of the QR code's modules."""
        box = dots.ink_box(area, round(qr[2] * dpi / 96), round(qr[3] * dpi / 96),
                           round((qr[2] + qr[4]) * dpi / 96), round((qr[3] + qr[5]) * dpi / 96))
        return box[1] + module * 3 + module // 2

    def assert_text_in_place(self, area, preview):
        """Each line of print (ink between blank rows) spans the rows and columns the preview
        gives it, within two dots: the preview's glyphs are shaded and placed on hinted advances,
        the printer's are drawn solid from the PDF's outlines (a long line at 150 dpi ends two
        dots apart)."""
        def lines(page):
            found, start = [], None
            for y in range(page[1] + 1):
                inked = y < page[1] and y < len(page[2]) and any(page[2][y])
                if inked and start is None:
                    start = y
                elif not inked and start is not None:
                    found.append(dots.ink_box(page, 0, start, None, y))
                    start = None
            return found
        printed, previewed = lines(area), lines(preview)
        self.assertEqual(len(printed), len(previewed), "lines of print")
        for got, want in zip(printed, previewed):
            self.assertTrue(all(abs(a - b) <= 2 for a, b in zip(got, want)),
                            "line at %s, preview %s" % (got, want))

    def test_the_resolution_and_settings_the_dialog_starts_from_reach_the_printer(self):
        # The person's own defaults (lpoptions): the 203 dpi queue, at 300 dpi, darkness 20. The
        # dialog starts from them; the label is drawn for 300 dpi and the driver darkens.
        home = self.folder / "home"
        home.mkdir()
        env = {**os.environ, "HOME": str(home)}
        subprocess.run(["lpoptions", "-d", queue("zebra", 203), "-o", "Resolution=300dpi",
                        "-o", "Darkness=20"], env=env, check=True, capture_output=True)
        page = self.print_label("sample", queue("zebra", 203), env={"HOME": str(home)})
        self.assertEqual((page[0] // 8, page[1]), (600 // 8, 300), "2 by 1 in at 300 dpi")
        self.assertIn(b"~SD20", self.sent, "darkness 20")
        area = dots.crop(page, 0, 0, 600, 300)
        self.assert_whole_modules(area, self.preview("sample", 300), 300, "sample")

    def test_every_driver_and_resolution(self):
        for driver, (resolutions, papers) in DRIVERS.items():
            for dpi in resolutions:
                for label in papers:
                    with self.subTest(driver=driver, dpi=dpi, label=label):
                        self.check(driver, dpi, label)


if __name__ == "__main__":
    unittest.main()
