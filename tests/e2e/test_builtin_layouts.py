"""The built-in layouts as quenlap-render draws them: every text inside the box its table gives,
the case barcode scanned by zbarimg, the rounded frame and the logo read from the PNG's pixels."""
import json
import pathlib
import shutil
import subprocess
import tempfile
import unittest

from quenlap_e2e import RENDER_BIN, pdf_words, read_png

MM = 96 / 25.4
RECORD = {"pat_firstname": "Jos\u00e9", "pat_lastname": "N\u00fa\u00f1ez", "age": "45",
          "study_date": "2023-05-17", "usr_firstname": "Ana", "usr_lastname": "G\u00f3mez",
          "proc_desc": "RM RODILLA", "rep_euid": "RM-2026-0045", "pat_iuid": "HC-778812",
          "rep_modality": "MR"}

# Part of each table: object, left, top, width, height, the words it prints.
SMALL = [
    ("Memo2", 0, 0.220, 179.370, 26.677, "Centro de Im\u00e1genes"),
    ("Memo11", 49.4, 43.6, 125.339, 18.677, "HC-778812"),
    ("Memo4", 7, 66.6, 39, 10, "Fecha"),
    ("Memo6", 7, 48.8, 39, 10, "Record:"),
    ("Memo1", 49.134, 17.677, 124.764, 26.457, "Jos\u00e9 N\u00fa\u00f1ez"),
    ("Memo5", 6.559, 34.016, 46.559, 10, "Nombre:"),
]
LARGE = [
    ("Memo1", 76.780, 165.386, 257.047, 37.795, "Jos\u00e9 N\u00fa\u00f1ez"),
    ("Memo7", 4.968, 60.370, 332.638, 56.334, "RM RODILLA"),
    ("Memo9", 148.780, 206.977, 185.047, 37.795, "Ana G\u00f3mez"),
    ("Memo11", 64.540, 120.724, 84.625, 26.457, "HC-778812"),
    ("Memo13", 7.559, 165.386, 64.252, 37.795, "NOMBRE"),
    ("Memo14", 8.699, 120.724, 54.652, 26.457, "RECORD"),
    ("Memo15", 7.559, 207.197, 136.252, 37.795, "MEDICO QUE REFIERE"),
    ("Memo17", 273.736, 251.780, 54.972, 22.677, "45"),
    ("Memo18", 231.602, 251.780, 38.665, 22.677, "EDAD"),
    ("Memo3", 99.143, 8.682, 234.295, 49.134, "CENTRO DE IMAGENES"),
    ("Memo4", 255, 9.8, 64.634, 14.898, "0000"),
    ("Memo5", 199.750, 142.961, 95.093, 18.898, "RM-2026-0045"),
    ("Memo2", 154.134, 120.724, 39.534, 22.677, "CASO"),
    ("Memo6", 7.559, 251.780, 118.268, 22.677, "FECHA REALIZADO"),
    ("Memo8", 5, 286.244, 332.599, 30.016,
     "DEBE CONSERVAR Y PRESENTAR ESTE RESULTADO AL MOMENTO DE UN PR\u00d3XIMO ESTUDIO"),
]


class BuiltInLayoutsTest(unittest.TestCase):
    def setUp(self):
        self.folder = pathlib.Path(tempfile.mkdtemp(prefix="quenlap-builtin-"))
        self.addCleanup(shutil.rmtree, self.folder, True)
        self.record = self.folder / "record.json"
        self.record.write_text(json.dumps(RECORD), encoding="utf-8")

    def draw(self, layout, name, *args):
        out = self.folder / name
        code, err = self.run_builtin(layout, out, *args)
        self.assertEqual(code, 0, err)
        self.assertEqual(err, "", "the layouts load and prepare without a message")
        return out

    def run_builtin(self, layout, out, *args):
        if not RENDER_BIN.is_file():
            raise unittest.SkipTest("QUENLAP_RENDER_BIN does not name quenlap-render")
        result = subprocess.run([str(RENDER_BIN), "--builtin", layout, str(self.record), "-o",
                                 str(out), *args], capture_output=True, timeout=60)
        return result.returncode, result.stderr.decode("utf-8", "replace")

    def words(self, layout):
        return pdf_words(self.draw(layout, layout + ".pdf"))

    def assert_in_boxes(self, words, table, dx, dy):
        for name, left, top, width, height, text in table:
            with self.subTest(object=name):
                box = (dx + left, dy + top, dx + left + width, dy + top + height)
                inside = [w[0] for w in words if w[1] >= box[0] - 0.5 and w[3] <= box[2] + 0.5
                          and w[2] >= box[1] - 2 and w[4] <= box[3] + 2]
                # Objects may overlap (Memo4 lies on Memo3): look for this object's words.
                for word in text.split():
                    self.assertIn(word, inside, "words inside %s" % (box,))

    def test_small_layout_texts_in_their_boxes(self):
        words = self.words("small")
        self.assert_in_boxes(words, SMALL, 1.27 * MM, 1.27 * MM)
        self.assertIn("Record:", [w[0] for w in words], "the caption keeps its colon")

    def test_large_layout_texts_in_their_boxes(self):
        words = self.words("large")
        self.assert_in_boxes(words, LARGE, 4.6 * MM, 8.6 * MM)
        texts = " ".join(w[0] for w in words)
        self.assertIn("DEBE CONSERVAR Y PRESENTAR ESTE RESULTADO AL MOMENTO DE UN PR\u00d3XIMO "
                      "ESTUDIO", texts)

    def test_large_layout_barcode_scans(self):
        png = self.draw("large", "large.png", "--dpi", "300")
        scanned = subprocess.run(["zbarimg", "-q", "--raw", str(png)], capture_output=True,
                                 text=True).stdout.strip()
        self.assertEqual(scanned, "RM-2026-0045")

    def test_large_layout_frame_and_logo(self):
        png = self.draw("large", "large.png", "--dpi", "192")
        width, height, rows = read_png(png)
        scale = 2  # pixels per unit at 192 dpi

        def pixel(x, y):
            return rows[int(round(y * scale))][int(round(x * scale))]

        dx, dy = 4.6 * MM, 8.6 * MM
        # The rounded rectangle: a 4-unit grey (204) outline along its edges, none in its corner.
        left, top, right = dx + 1.780, dy + 5.669, dx + 1.780 + 340.158
        for x, y in [(left + 170, top), (left, top + 140), (right, top + 140)]:
            self.assertTrue(all(abs(c - 204) <= 12 for c in pixel(x, y)), (x, y, pixel(x, y)))
        self.assertEqual(pixel(left + 0.5, top + 0.5), (255, 255, 255), "the corner is rounded")
        # The logo: stretched to its box's width (82.682 of 117 pixels), top-left anchored; the
        # 2.5 units under it stay white.
        lx, ly, f = dx + 10.2, dy + 8.902, 82.682 / 117
        r, g, b = pixel(lx + 15 * f, ly + 20 * f)
        self.assertTrue(b > 140 and r < 80, "the mark's blue disc: %s" % ((r, g, b),))
        for x in (lx + 10, lx + 40, lx + 80):
            self.assertEqual(pixel(x, ly + 49.0), (255, 255, 255), "below the drawn logo")


if __name__ == "__main__":
    unittest.main()
