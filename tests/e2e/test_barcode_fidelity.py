"""Barcodes as long and as large as the designer draws them, read back from quenlap-render's output:
the human-readable text under the bars (pdftotext, pixels), Code 128 in the code set its kind
names (bar length in pixels, zbarimg) and two-dimensional symbols of PixelSize units a module."""
import subprocess
import unittest

from quenlap_e2e import RenderCase, pdf_words, read_png
from test_render import RECORD, template


def dark_box(rows, y0=0, y1=None, inked=lambda p: p[0] < 128):
    """(left, top, right, bottom) of the dark (`inked`) pixels in rows y0 to y1, right and bottom
    past the last; None when there are none."""
    dark = [(x, y) for y, row in enumerate(rows[y0:y1], y0) for x, p in enumerate(row) if inked(p)]
    if not dark:
        return None
    return (min(x for x, _ in dark), min(y for _, y in dark), max(x for x, _ in dark) + 1,
            max(y for _, y in dark) + 1)


def zbar(path):
    return subprocess.run(["zbarimg", "-q", "--raw", str(path)], capture_output=True,
                          text=True).stdout.split("\n")[:-1]


class BarcodeFidelityTest(RenderCase):
    RECORD = RECORD

    def raster(self, data, output):
        """The label's pixels and dots a unit: quenlap-render's PNG at `output` dpi, or its PDF
        drawn by pdftoppm at 4 dots a unit."""
        if output == "pdf":
            code, err = self.render(data, "r.pdf")
            self.assertEqual((code, err), (0, ""))
            subprocess.run(["pdftoppm", "-r", "384", "-png", "-singlefile",
                            str(self.folder / "r.pdf"), str(self.folder / "r")], check=True)
            return read_png(self.folder / "r.png")[2], 4
        code, err = self.render(data, "r.png", "--dpi", str(output))
        self.assertEqual((code, err), (0, ""))
        return read_png(self.folder / "r.png")[2], output / 96

    def test_text_under_the_bars_prints_whole_and_centred(self):
        # A box 60 high at (20, 20): bars down to about 65, the digits of 13 px Arial below. At
        # 120 and 150 dpi a module prints as one dot, and the bars are a fifth and a third
        # shorter than designed; at zoom 0.5 they are shorter than the digits even in the vector
        # drawing.
        rows = [
            ("the bars as designed at 96 dpi", "bcCode128", "212345671234", 1, 96),
            ("one dot a module at 120 dpi", "bcCode128", "212345671234", 1, 120),
            ("one dot a module at 150 dpi", "bcCode128", "212345671234", 1, 150),
            ("bars narrower than the digits", "bcCode128", "212345671234", 0.5, "pdf"),
        ]
        for what, kind, data, zoom, output in rows:
            with self.subTest(what):
                label = template(['<TfrxBarCodeView Name="B" Left="20" Top="20" Width="100" '
                                  'Height="60" BarType="%s" Rotation="0" Text="%s" Zoom="%s" '
                                  'Font.Name="Arial" Font.Height="-13" Font.Style="0" '
                                  'Font.Color="0" Font.Charset="1"/>' % (kind, data, zoom)])
                code, err = self.render(label, "w.pdf")
                self.assertEqual((code, err), (0, ""))
                words = pdf_words(self.folder / "w.pdf")
                self.assertEqual([w[0] for w in words], [data], "every character")
                designed = words[0][3] - words[0][1]
                px, dots = self.raster(label, output)
                bars = dark_box(px, int(30 * dots), int(50 * dots))
                text = dark_box(px, int(66 * dots), int(84 * dots))
                self.assertIsNotNone(text)
                width = (text[2] - text[0]) / dots
                # Ink lies a little inside the letters' advances.
                self.assertTrue(designed - 3 <= width <= designed + 0.5,
                                "text %.1f units wide, %.1f designed" % (width, designed))
                self.assertAlmostEqual((text[0] + text[2]) / 2 / dots,
                                       (bars[0] + bars[2]) / 2 / dots, delta=1, msg="centred")

    def test_code128_keeps_the_code_set_its_kind_names(self):
        # At 96 dpi a module is a pixel: the bars from first to last are the symbol's modules,
        # 11 a character and 13 the stop. Start A or B, "1234" and the check character: 79.
        rows = [
            ("bcCode128A", "1234", 79, "1234"),
            ("bcCode128B", "1234", 79, "1234"),
            ("bcCode128C", "1234", 57, "1234"),
            ("bcCode128A", "HC-778812", 134, "HC-778812"),
            ("bcCode128A", "Rm-2026", 123, "Rm-2026"),  # the lower-case m shifted to B
            ("bcCode128A", "HCabc1", 123, "HCabc1"),    # to B and back for "abc"
            ("bcCode128B", "rm-2026", 112, "rm-2026"),
            # Beyond ASCII: FNC4 and i for é; zbar leaves FNC4 out.
            ("bcCode128B", "Jos\u00e9", 90, "Josi"),
            # GS1-128: FNC1 and the element string, here 16 digits one by one or in pairs.
            ("bcCodeEAN128A", "(01)09501101530003", 222, "0109501101530003"),
            ("bcCodeEAN128C", "(01)09501101530003", 134, "0109501101530003"),
        ]
        for kind, data, modules, decoded in rows:
            with self.subTest(kind=kind, data=data):
                label = template(['<TfrxBarCodeView Name="B" Left="10" Top="10" Width="100" '
                                  'Height="40" BarType="%s" Rotation="0" ShowText="False" '
                                  'Text="%s" Zoom="1"/>' % (kind, data)], 90, 20)
                px, _ = self.raster(label, 96)
                bars = dark_box(px)
                self.assertEqual((bars[0], bars[2] - bars[0]), (10, modules))
                px, _ = self.raster(label, 203)
                self.assertEqual(zbar(self.folder / "r.png"), [decoded])

    def test_two_dimensional_symbols_take_pixel_size_units_a_module(self):
        # Boxes at (20, 20) of any size: the box becomes the symbol's modules times PixelSize,
        # from its left and top (or centred, as HAlign says), as its yellow fill shows at 96 dpi.
        # Modules are whole dots, 6 for 4 units at 150 dpi: the symbol then sits in its box as
        # HAlign says.
        url = "https://example.org/studies/RM-2026-004517?patient=HC-778812&amp;x=1"
        rows = [
            # (what, kind, data, attributes, PixelSize, box width and height, modules across
            # and down, where the box goes across (0 left, 0.5 centred), what zbarimg reads)
            ("QR of 33 modules in a box of half its size", "bcCodeQR", url,
             'BarProperties.ErrorLevels="ecL"', 4, 66, 66, 33, 33, 0, url.replace("&amp;", "&")),
            ("QR centred in a wide box", "bcCodeQR", "RM-2026-004517", 'HAlign="haCenter"', 4,
             300, 50, 21, 21, 0.5, "RM-2026-004517"),
            ("DataMatrix", "bcCodeDataMatrix", "RM-2026-004517", "", 3, 40, 10, 32, 8, 0, None),
            ("PDF417, rows of three modules", "bcCodePDF417", "RM-2026-004517", "", 2, 100, 20,
             103, 27, 0, None),
            ("Aztec", "bcCodeAztec", "RM-2026-004517", "", 3, 30, 30, 19, 19, 0, None),
        ]
        for what, kind, data, more, pixel, width, height, across, down, align, decoded in rows:
            for dpi in (96, 150):
                with self.subTest(what, dpi=dpi):
                    label = template(['<TfrxBarcode2DView Name="Q" Left="20" Top="20" '
                                      'Width="%d" Height="%d" BarType="%s" Rotation="0" Text="%s" '
                                      'BarProperties.PixelSize="%d" Fill.BackColor="65535" %s/>'
                                      % (width, height, kind, data, pixel, more)], 100, 60)
                    px, dots = self.raster(label, dpi)
                    module = int(pixel * dots)
                    box_left = 20 + (width - across * pixel) * align
                    spare = across * (pixel * dots - module)
                    left, top = round(box_left * dots + spare * align), round(20 * dots)
                    symbol = (left, top, left + across * module, top + down * module)
                    self.assertEqual(dark_box(px), symbol)
                    if dpi == 96:
                        self.assertEqual(dark_box(px, inked=lambda p: p[2] < 128), symbol, "box")
                    if decoded:
                        self.assertEqual(zbar(self.folder / "r.png"), [decoded])


if __name__ == "__main__":
    unittest.main()
