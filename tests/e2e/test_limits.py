"""Templates that ask for unbounded work, memory or output, through quenlap-render: each ends with
a short message and an exit code, never a crash or a desk out of memory."""
import re
import resource
import struct
import subprocess
import unittest
import zlib

from quenlap_e2e import RenderCase, read_png

RECORD = {"pat_firstname": "Ana", "pat_lastname": "Ruiz", "age": "45", "study_date": "2023-05-17",
          "usr_firstname": "Eva", "usr_lastname": "Sanz", "proc_desc": "RM", "rep_euid": "R-1",
          "pat_iuid": "HC-1", "rep_modality": "MR"}


def template(content, page='PaperWidth="50" PaperHeight="25"', script=""):
    """`script`: the statements of the script's main block, if any."""
    script = ' ScriptText.Text="begin %s end."' % script if script else ""
    return ('<?xml version="1.0" encoding="utf-8"?>\n<TfrxReport Version="6.9.12"%s>'
            '<Datasets><item DataSetName="FR1"/></Datasets><TfrxDataPage Name="Data"/>'
            '<TfrxReportPage Name="Page1" %s>%s</TfrxReportPage></TfrxReport>'
            % (script, page, content)).encode("utf-8")


def page_size(pdf):
    """Width and height of the PDF's first page in millimetres, as pdfinfo reads them."""
    info = subprocess.run(["pdfinfo", str(pdf)], capture_output=True, text=True,
                          check=True).stdout
    found = re.search(r"Page size:\s+(\S+) x (\S+) pts", info)
    return tuple(float(v) * 25.4 / 72 for v in found.groups())


def png_bomb(side):
    """A black 1-bit PNG `side` pixels square: a few kilobytes that decode to side² × 4 bytes."""
    def chunk(kind, body):
        return (struct.pack(">I", len(body)) + kind + body
                + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF))
    packer = zlib.compressobj(9)
    row = bytes(1 + (side + 7) // 8)
    data = b"".join(packer.compress(row) for _ in range(side)) + packer.flush()
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", side, side, 1, 0, 0, 0, 0))
            + chunk(b"IDAT", data) + chunk(b"IEND", b""))


def memo(name, text):
    return ('<TfrxMemoView Name="%s" Left="0" Top="0" Width="10" Height="10" Text="%s"/>'
            % (name, text))


class LimitsTest(RenderCase):
    RECORD = RECORD

    def test_a_band_of_no_height_repeated_without_end_stops(self):
        # A 4.7 KB template that once grew past 6 GB and ended in an uncaught bad_alloc.
        texts = "".join(memo("M%d" % i, "") for i in range(100))
        data = template('<TfrxMasterData Name="Rows" Height="0" Top="0" RowCount="100000">%s'
                        '</TfrxMasterData>' % texts)
        self.assertLess(len(data), 8000)
        code, err = self.render(data, "out.png", "--dpi", "24")
        self.assertEqual(code, 0, err)
        self.assertIn("The report stopped: it places more than 100000 objects.", err)
        # The largest child so far; the children before this one drew small labels.
        peak_mb = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss / 1024
        self.assertLess(peak_mb, 1500, "bounded work keeps a preparation's memory small")

    def test_a_picture_bomb_is_refused_before_it_is_decoded(self):
        # 20,000 pixels square, on three objects: once 3.1 GB and 30 s, decoded for each object.
        graphic = b"\x09TPngImage" + png_bomb(20000)
        prop = (b"\x04Data\x0a" + len(graphic).to_bytes(4, "little") + graphic).hex().upper()
        pictures = "".join('<TfrxPictureView Name="P%d" Left="%d" Top="0" Width="60" Height="60" '
                           'Picture.PropData="%s"/>' % (i, 60 * i, prop) for i in range(3))
        code, err = self.render(template(pictures), "out.png", "--dpi", "96")
        self.assertEqual(code, 0, err)
        _, _, pixels = read_png(self.folder / "out.png")
        self.assertEqual(pixels[30][30], (255, 255, 255), "the picture is left out")
        peak_mb = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss / 1024
        self.assertLess(peak_mb, 1500)

    def test_problems_make_one_short_message(self):
        # 25 missing fields read on each of 2,000 rows: 50,000 problems in each preparation.
        fields = "".join("[FR1.&#34;NO%d&#34;]" % i for i in range(25))
        data = template('<TfrxMasterData Name="Rows" Height="0" Top="0" RowCount="2000">%s'
                        '</TfrxMasterData>' % memo("M", fields))
        code, err = self.render(data, "out.pdf")
        self.assertEqual(code, 0, err)
        self.assertLess(len(err), 5000)
        self.assertIn('The data set "FR1" has no field "NO0". (2000 times)', err)
        self.assertIn("and 10000 more.", err)

    def test_a_png_page_is_bounded_by_its_pixels(self):
        data = template("", 'PaperWidth="2600" PaperHeight="2600"')  # 2.6 m square
        code, err = self.render(data, "out.png", "--dpi", "600")
        self.assertEqual(code, 2, err)
        self.assertIn("the page would be 61417 by 61417 pixels at 600 dpi; at most 100 megapixels "
                      "are written", err)
        self.assertFalse((self.folder / "out.png").exists())
        code, err = self.render(data, "out.pdf")
        self.assertEqual(code, 0, "a PDF page holds no pixels: %s" % err)

    def test_paper_sizes_stay_those_a_template_may_have(self):
        # Once a MediaBox 10^9 points high from 1e300, a negative one from -5, none from 0.
        largest, smallest = 1e5, 1  # millimetres
        rows = [
            ("Page1.PaperHeight := 1e300;", None, (50, largest)),
            ("Page1.PaperWidth := 1e300;", None, (largest, 25)),
            ("Page1.PaperHeight := -5;", None, (50, smallest)),
            ("Page1.PaperHeight := 0;", None, (50, smallest)),
            ("Page1.PaperWidth := -1e300; Page1.PaperHeight := 1e-300;", None,
             (smallest, smallest)),
            ("Page1.PaperHeight := 60;", None, (50, 60)),
            ("", 'PaperWidth="-5" PaperHeight="0"', (smallest, smallest)),
        ]
        for script, page, size in rows:
            with self.subTest(script=script, page=page):
                data = template(memo("M", "X"), page or 'PaperWidth="50" PaperHeight="25"', script)
                code, err = self.render(data, "out.pdf")
                self.assertEqual(code, 0, err)
                for got, wanted in zip(page_size(self.folder / "out.pdf"), size):
                    self.assertAlmostEqual(got, wanted, delta=0.01 + wanted * 1e-5)  # pdfinfo's

    def test_object_geometry_a_script_sets_stays_drawable(self):
        # Height 1e17 on a ruled text once drew for ever (adding the pitch no longer moved y), and
        # 1e9 took 29 s and 6.8 GB. The page stays 50 by 25 mm; what is drawn reaches its top or
        # its foot (within a ruled line's pitch) as the object runs up or down.
        objects = {
            "ruled text": '<TfrxMemoView Name="Obj" Left="10" Top="10" Width="100" Height="20" '
                          'Underlines="True" Text=""/>',
            "shape": '<TfrxShapeView Name="Obj" Left="10" Top="10" Width="100" Height="20"/>',
            "line": '<TfrxLineView Name="Obj" Left="10" Top="10" Width="0" Height="20" '
                    'Frame.Typ="4"/>',
        }
        rows = [  # object, script, reaches the top, reaches the foot
            ("ruled text", "Obj.Height := 1e17;", False, True),
            ("ruled text", "Obj.Height := 1e9;", False, True),
            ("ruled text", "Obj.Height := -1e9;", False, False),  # no line in a box upside down
            ("ruled text", "Obj.Top := -1e17; Obj.Height := 1e300;", True, False),
            ("shape", "Obj.Height := 1e17;", False, True),
            ("shape", "Obj.Height := -1e9;", True, False),
            ("shape", "Obj.Width := 1e17; Obj.Left := -1e9;", False, False),
            ("line", "Obj.Height := 1e17;", False, True),
            ("line", "Obj.Height := -1e9;", True, False),
        ]
        pitch = 17  # a ruled line under each line of 13 px text
        for kind, script, top, foot in rows:
            with self.subTest(kind=kind, script=script):
                data = template(objects[kind], script=script)
                code, err = self.render(data, "out.pdf")
                self.assertEqual(code, 0, err)
                for got, wanted in zip(page_size(self.folder / "out.pdf"), (50, 25)):
                    self.assertAlmostEqual(got, wanted, delta=0.01)
                code, err = self.render(data, "out.png", "--dpi", "96")
                self.assertEqual(code, 0, err)
                width, height, px = read_png(self.folder / "out.png")
                self.assertEqual((width, height), (189, 94))
                inked = [y for y in range(height) if any(min(p) < 128 for p in px[y])]
                self.assertEqual(bool(inked) and inked[0] < pitch, top, inked)
                self.assertEqual(bool(inked) and inked[-1] >= height - pitch, foot, inked)


if __name__ == "__main__":
    unittest.main()
