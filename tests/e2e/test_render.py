"""Labels drawn by quenlap-render, read back with tools nobody here wrote: pdftotext for texts
and their places, zbarimg for barcodes, and the PNG's own pixels."""
import json
import pathlib
import re
import shutil
import subprocess
import tempfile
import unittest

from quenlap_e2e import (RenderCase, SOURCE_DIR, UNIT_PT, pdf_words, read_png, render, write_png,
                         write_png_rows)


MM = 96 / 25.4     # report units per millimetre
RECORD = {"pat_firstname": "Jos\u00e9", "pat_lastname": "N\u00fa\u00f1ez", "age": "45",
          "study_date": "2023-05-17", "usr_firstname": "Ana", "usr_lastname": "G\u00f3mez",
          "proc_desc": "RESONANCIA MAGNETICA DE RODILLA IZQUIERDA CON CONTRASTE",
          "rep_euid": "RM-2026-004517", "pat_iuid": "HC-778812", "rep_modality": "MR"}


def template(objects, width=100, height=50, margin=0):
    return ('<?xml version="1.0" encoding="utf-8"?>\n<TfrxReport Version="6.9.12">'
            '<TfrxDataPage Name="Data"/>'
            '<TfrxReportPage Name="Page1" PaperWidth="%s" PaperHeight="%s" PaperSize="256" '
            'LeftMargin="%s" RightMargin="%s" TopMargin="%s" BottomMargin="%s">%s'
            '</TfrxReportPage></TfrxReport>'
            % (width, height, margin, margin, margin, margin, "".join(objects))).encode("utf-8")


def memo(name, text, left, top, width, height, more="", font="Arial", size=-13, style=0):
    return ('<TfrxMemoView Name="%s" Left="%s" Top="%s" Width="%s" Height="%s" Font.Name="%s" '
            'Font.Height="%s" Font.Style="%s" Font.Color="0" Font.Charset="1" ParentFont="False" '
            'Text="%s" %s/>' % (name, left, top, width, height, font, size, style, text, more))


def barcode(kind, data, left=20, top=20, height=60, more=""):
    return ('<TfrxBarCodeView Name="B" Left="%s" Top="%s" Width="100" Height="%s" BarType="%s" '
            'Rotation="0" ShowText="False" Text="%s" WideBarRatio="2" Zoom="1" %s/>'
            % (left, top, height, kind, data, more))


class RenderTest(RenderCase):
    RECORD = RECORD

    def words(self, data):
        """(text, xMin, yMin, xMax, yMax) of each word of page 1, in report units."""
        code, err = self.render(data, "out.pdf")
        self.assertEqual(code, 0, err)
        return pdf_words(self.folder / "out.pdf")

    def test_attributes_that_cannot_change_the_label_are_not_told(self):
        # A link's target, an index entry and a description print nothing; an attribute the
        # engine does not know is still named.
        data = template([
            memo("Link", "LINKED", 10, 10, 300, 20,
                 'Hyperlink.Kind="hkURL" Hyperlink.Value="http://example.org" IndexTag="2" '
                 'Description="seen"'),
            memo("Other", "BLINK", 10, 40, 300, 20, 'Blink="True"'),
        ])
        code, err = self.render(data, "out.pdf")
        self.assertEqual(code, 0, err)
        self.assertEqual([w[0] for w in pdf_words(self.folder / "out.pdf")], ["LINKED", "BLINK"])
        self.assertIn("properties: TfrxMemoView.Blink\n", err)
        self.assertNotIn("Hyperlink", err)
        self.assertNotIn("IndexTag", err)

    def test_texts_sit_where_their_objects_say(self):
        words = self.words(template([
            memo("L", "[FR1.&#34;FNAME&#34;]", 10, 20, 150, 30),
            memo("R", "[FR1.&#34;MEDRECNO&#34;]", 10, 60, 150, 30, 'HAlign="haRight"'),
            memo("C", "[FR1.&#34;AGE&#34;]", 10, 100, 150, 30, 'HAlign="haCenter" VAlign="vaCenter"'),
        ], margin=5))
        found = {w[0]: w[1:] for w in words}
        margin = 5 * MM
        # Left-aligned: the first glyph starts at the margin, the object's left and its gap.
        self.assertAlmostEqual(found["Jos\u00e9"][0], margin + 10 + 2, delta=1)
        self.assertAlmostEqual(found["HC-778812"][2], margin + 10 + 150 - 2, delta=1)
        centre = (found["45"][0] + found["45"][2]) / 2
        self.assertAlmostEqual(centre, margin + 10 + 75, delta=1)
        middle = (found["45"][1] + found["45"][3]) / 2
        self.assertAlmostEqual(middle, margin + 100 + 15, delta=2)

    def test_long_text_wraps_and_what_does_not_fit_is_cut(self):
        words = self.words(template([
            memo("D", "[FR1.&#34;DESCRIPTION&#34;]", 0, 0, 120, 34, 'Font.Height="-15"'),
        ]))
        texts = [w[0] for w in words]
        self.assertEqual(texts[0], "RESONANCIA")
        self.assertNotIn("CONTRASTE", texts, "lines below the box are left out")
        self.assertGreater(max(w[2] for w in words), min(w[2] for w in words) + 5,
                           "more than one line")
        for word in words:
            self.assertLessEqual(word[3], 120 + 0.5, word)

    def test_captions_that_fit_show_every_character(self):
        # Measured with glyph positions rounded to whole units these wrap and lose their last
        # character to a hidden second line.
        rows = [
            ("Record:", "Calibri", -11, 1, 35),   # 34.75 units wide
            ("Largura:", "Arial", -9, 0, 33.8),   # 33.52 units wide
        ]
        for text, font, size, style, width in rows:
            with self.subTest(text=text, font=font):
                words = self.words(template([
                    memo("M", text, 10, 10, width, 20, 'GapX="0"', font, size, style)]))
                self.assertEqual([w[0] for w in words], [text])

    def test_captions_sized_for_common_windows_fonts_fit(self):
        # Each font by a face with its widths: Lucida Console's characters are all 0.6 em; the
        # other widths are the faces' own (DejaVu Sans, the fallback, is 10 to 30 % wider).
        rows = [
            ("Tahoma", 0, "Paciente:", 45, "WineTahoma"),
            ("Tahoma", 1, "Paciente:", 52, "WineTahomaBold"),
            ("Lucida Console", 0, "HC-778812", 9 * 0.6 * 13 + 0.5, "LiberationMono"),
            ("Arial Narrow", 0, "Paciente:", 45, "LiberationSansNarrow"),
        ]
        for font, style, text, width, face in rows:
            with self.subTest(font=font, style=style):
                size = -11 if font == "Tahoma" else -13
                data = template([memo("M", text, 10, 10, width, 20, 'GapX="0"', font, size, style)])
                self.assertEqual([w[0] for w in self.words(data)], [text])
                fonts = subprocess.run(["pdffonts", str(self.folder / "out.pdf")],
                                       capture_output=True, text=True, check=True).stdout
                self.assertIn("+%s " % face, fonts)

    def test_words_broken_inside_gain_no_hyphens(self):
        # pdftotext does not show a hyphen pango adds, so the ink of the first line must end
        # where it ends for the same characters alone.
        rows = [("FERNANDEZ", 50), ("Tamanho", 36), ("RESONANCIA", 45)]
        for text, width in rows:
            with self.subTest(text=text):
                words = [w[0] for w in self.words(template([memo("M", text, 0, 0, width, 60)]))]
                self.assertGreater(len(words), 1, "the word is broken")
                self.assertEqual("".join(words), text)
                ends = []
                for shown, box in ((text, width), (words[0], 200)):
                    data = template([memo("M", shown, 0, 0, box, 60)], 60, 20)
                    code, err = self.render(data, "h.png", "--dpi", "192")
                    self.assertEqual(code, 0, err)
                    _, _, px = read_png(self.folder / "h.png")
                    ends.append(max(x for y in range(4, 26) for x, (r, g, b) in enumerate(px[y])
                                    if r < 128))
                self.assertLessEqual(ends[0], ends[1] + 1, "ink past the line's characters")

    def test_a_last_line_that_mostly_fits_shows_clipped(self):
        # Lines of 13 px Arial are 15 units and 2 apart; the text area is 28 units high: BRAVO
        # (17 to 32) overflows by 4, CHARLIE (34 to 49) lies wholly below.
        data = template([memo("M", "ALPHA&#13;&#10;BRAVO&#13;&#10;CHARLIE", 10, 10, 100, 30)], 50, 30)
        self.assertEqual([w[0] for w in self.words(data)], ["ALPHA", "BRAVO"])
        code, err = self.render(data, "c.png", "--dpi", "96")
        self.assertEqual(code, 0, err)
        _, _, px = read_png(self.folder / "c.png")
        self.assertTrue(any(r < 128 for r, g, b in px[38][10:110]), "BRAVO's upper part shows")
        self.assertTrue(all(p == (255, 255, 255) for row in px[40:] for p in row),
                        "nothing below the box")

    def test_html_tags_hold_when_lines_are_cut(self):
        # Three lines of text in a box for two: the bold word keeps its face.
        text = "&#60;b&#62;BOLD&#60;/b&#62;&#13;&#10;plain&#13;&#10;hidden"
        data = template([memo("M", text, 10, 10, 100, 30, 'AllowHTMLTags="True"')], 50, 30)
        self.assertEqual([w[0] for w in self.words(data)], ["BOLD", "plain"])
        fonts = subprocess.run(["pdffonts", str(self.folder / "out.pdf")],
                               capture_output=True, text=True, check=True).stdout
        self.assertIn("+LiberationSans-Bold ", fonts)

    def test_barcodes_scan_at_label_printer_resolutions(self):
        self.assertTrue(shutil.which("zbarimg"), "scripts/setup installs zbar-tools")
        rows = [
            ("bcCode93", "RM-2026-004517", "RM-2026-004517"),
            ("bcCode93Extended", "Case-1a", "Case-1a"),
            ("bcCode39", "HC-778812", "HC-778812"),
            ("bcCode128", "RM-2026-004517", "RM-2026-004517"),
            ("bcCodeEAN13", "750103131130", "7501031311309"),
            ("bcCodeEAN8", "5512345", "55123457"),
            # zbar reports UPC-A and UPC-E as the EAN-13 numbers they stand for.
            ("bcCodeUPC_A", "03600029145", "0036000291452"),
            ("bcCodeUPC_E0", "0123456", "0012345000065"),
            ("bcCode_2_5_interleaved", "12345670", "12345670"),
            ("bcCodeCodabar", "A40156B", "A40156B"),
        ]
        for kind, data, decoded in rows:
            for dpi in ("203", "300"):
                with self.subTest(kind=kind, dpi=dpi):
                    code, err = self.render(template([barcode(kind, data)]), "b.png", "--dpi", dpi)
                    self.assertEqual(code, 0, err)
                    self.assertEqual(err, "")
                    self.assertEqual(self.scan_middle(20, 60, int(dpi)), [decoded])

    def test_barcodes_keep_their_length_in_whole_dots_at_any_resolution(self):
        # (kind, data, what it reads, modules from first bar to last, zoom, rotation). A
        # quarter-turned EAN-13 ran into the text beside it at 150 dpi and an interleaved 2 of 5
        # lost a digit at 120.
        rows = [
            ("bcCode_2_5_interleaved", "12345670", "12345670", 64, 1, 0),
            ("bcCodeEAN13", "750103131130", "7501031311309", 95, 1, 90),
            ("bcCode128", "RM-2026-004517", "RM-2026-004517", 167, 1, 0),
            ("bcCode128", "HC-778812", "HC-778812", 112, 1.5, 270),
            ("bcCode39", "HC-778812", "HC-778812", 142, 1, 0),
            ("bcCodeCodabar", "A40156B", "A40156B", 71, 1.25, 180),
            ("bcCodeUPC_A", "03600029145", "0036000291452", 95, 1, 0),
            ("bcCode93", "RM-2026-004517", "RM-2026-004517", 163, 0.8, 0),
        ]
        top = 10
        for kind, data, decoded, modules, zoom, rotation in rows:
            designed = modules * zoom
            upright = rotation in (0, 180)
            # The symbol sets the box's length; 40 units across.
            view = ('<TfrxBarCodeView Name="B" Left="10" Top="%d" Width="40" Height="40" '
                    'BarType="%s" Rotation="%d" ShowText="False" Text="%s" WideBarRatio="2" '
                    'Zoom="%s" %%s/>' % (top, kind, rotation, data, zoom))
            fixture = template([view % ""], 52, 52)
            # The box, as its frame shows it in the PDF.
            code, err = self.render(template([view % 'Frame.Typ="15" Frame.Width="0.1"'], 52, 52), "f.pdf")
            self.assertEqual(code, 0, err)
            frame = [i for i, p in enumerate(self.pdf_line(self.folder / "f.pdf", upright, 20))
                     if p[0] < 128]
            box = (frame[0] / 10, (frame[-1] + 1) / 10)
            for dpi in ("pdf", 96, 120, 150, 203, 300, 600):
                with self.subTest(kind=kind, zoom=zoom, rotation=rotation, dpi=dpi):
                    if dpi == "pdf":  # the vector drawing, seen at 960 dpi
                        code, err = self.render(fixture, "b.pdf")
                        self.assertEqual((code, err), (0, ""))
                        across = [self.pdf_line(self.folder / "b.pdf", upright, 16)]
                        dots = 10
                    else:
                        code, err = self.render(fixture, "b.png", "--dpi", str(dpi))
                        self.assertEqual((code, err), (0, ""))
                        _, _, px = read_png(self.folder / "b.png")
                        if not upright:  # bars across the rows: read the columns instead
                            px = [list(column) for column in zip(*px)]
                        dots = dpi / 96
                        across = px[int((top + 40 * 0.4) * dots):int((top + 40 * 0.6) * dots)]
                    dark = [i for i, p in enumerate(across[0]) if p[0] < 128]
                    ends = (dark[0] / dots, (dark[-1] + 1) / dots)
                    length = ends[1] - ends[0]
                    if dpi == "pdf":
                        self.assertAlmostEqual(length, designed, delta=0.2)
                    else:
                        self.assertEqual({p[0] for line in across for p in line} - {0, 255},
                                         set(), "bars and spaces whole dots")
                        if zoom * dots >= 1:  # a module of at least a dot fits
                            slack = zoom + 1 / dots
                            self.assertGreaterEqual(ends[0], box[0] - slack, "before its box")
                            self.assertLessEqual(ends[1], box[1] + slack, "past its box")
                        if zoom * dots >= 3 or zoom * dots == 1:
                            self.assertAlmostEqual(length, designed, delta=zoom)
                        else:  # the nearer whole dots a module, or fewer
                            self.assertGreaterEqual(length, designed / 2)
                    # A scanner's view: the middle fifth, magnified so that zbar sees each dot.
                    band = [[p for p in line for _ in range(4)] for line in across for _ in range(4)]
                    write_png_rows(self.folder / "band.png", band)
                    out = subprocess.run(["zbarimg", "-q", "--raw", str(self.folder / "band.png")],
                                         capture_output=True, text=True).stdout.split()
                    self.assertEqual(out, [decoded])

    @staticmethod
    def pdf_line(pdf, upright, at):
        """Page 1 of `pdf` at 960 dpi (ten dots a unit) along the line `at` units into a 40-unit
        barcode box at (10, 10): a row for an upright box, else a column."""
        crop = (["-y", str((10 + at) * 10), "-H", "1"] if upright
                else ["-x", str((10 + at) * 10), "-W", "1"])
        subprocess.run(["pdftoppm", "-r", "960", "-png", "-singlefile", *crop, str(pdf),
                        str(pdf.with_suffix(""))], check=True)
        _, _, px = read_png(pdf.with_suffix(".png"))
        return px[0] if upright else [row[0] for row in px]

    def scan_middle(self, top, height, dpi):
        """What zbarimg reads in a band across the middle fifth of a barcode in b.png, as a
        handheld scanner aims."""
        _, _, px = read_png(self.folder / "b.png")
        scale = dpi / 96
        band = px[int((top + height * 0.4) * scale):int((top + height * 0.6) * scale)]
        write_png_rows(self.folder / "band.png", band)
        return subprocess.run(["zbarimg", "-q", "--raw", str(self.folder / "band.png")],
                              capture_output=True, text=True).stdout.split()

    def test_ean_and_upc_bars_fill_the_box_and_show_their_digits(self):
        # At 96 dots per inch a pixel is a unit: a box 80 high at 20, digits of 13 px Arial
        # (a line of 15 units) below the data bars, guard bars 5 modules longer.
        rows = [
            ("bcCodeEAN13", "750103131130", ["7", "501031", "311309"], 11, 15),
            ("bcCodeEAN8", "5512345", ["5512", "3457"], 7, 11),
            ("bcCodeUPC_A", "03600029145", ["0", "36000", "29145", "2"], 9, 20),
            ("bcCodeUPC_E0", "0123456", ["0", "123456", "5"], 9, 13),
        ]
        for kind, data, digits, guardX, dataX in rows:
            with self.subTest(kind=kind):
                view = barcode(kind, data, height=80).replace('ShowText="False"', "")
                self.assertEqual([w[0] for w in self.words(template([view]))], digits)
                code, err = self.render(template([view]), "b.png", "--dpi", "96")
                self.assertEqual(code, 0, err)
                _, _, px = read_png(self.folder / "b.png")
                def bar(x):  # first and past the last row of the bar at module x
                    top = next(y for y in range(120) if px[y][20 + x][0] < 128)
                    return top, next(y for y in range(top, 120) if px[y][20 + x][0] >= 128)
                self.assertEqual(bar(dataX), (20, 85), "data bar")
                self.assertEqual(bar(guardX), (20, 90), "guard bar")

    def test_barcode_text_takes_its_own_font_colour_and_place(self):
        # Box 60 high at 20. The main symbol's text follows TextSettings, an add-on kind's
        # SupSettings; either falls back to the object's font and its place under the bars.
        def settings(which, pos="", name="Arial", height=-13, color=0):
            return ('BarcodeText.%s.Font.Charset="1" BarcodeText.%s.Font.Color="%d" '
                    'BarcodeText.%s.Font.Height="%d" BarcodeText.%s.Font.Name="%s" '
                    'BarcodeText.%s.Font.Style="0" %s '
                    % (which, which, color, which, height, which, name, which,
                       'BarcodeText.%s.BarTextPos="%s"' % (which, pos) if pos else ""))
        rows = [
            # (what, kind, data, attributes, text above, text height, red text, scans)
            ("the object's font below", "bcCode128", "HC-778812", "", False, 13, False, True),
            ("own font and colour above", "bcCode128", "HC-778812",
             settings("TextSettings", "btpTop", "Courier New", -20, 255)
             + settings("SupSettings", "btpBottom"), True, 20, True, True),
            ("own font below", "bcCode39", "HC-778812",
             settings("TextSettings", "btpBottom", "Times New Roman", -16), False, 16, False, True),
            ("an add-on's text above", "bcCodeUPC_Supp5", "12345",
             settings("TextSettings", "btpBottom", "Arial", -9)
             + settings("SupSettings", "btpTop", "Arial", -18, 255), True, 18, True, False),
        ]
        for what, kind, data, more, above, height, red, scans in rows:
            with self.subTest(what):
                view = barcode(kind, data, more=more).replace('ShowText="False"', "")
                words = self.words(template([view]))
                self.assertEqual([w[0] for w in words], [data])
                _, x0, y0, x1, y1 = words[0]
                if above:
                    self.assertLess(abs(y0 - 20), 4, words)
                else:
                    self.assertLess(abs(y1 - 80), 4, words)
                # pdftotext's box is the font's line, a little taller than its pixel height.
                self.assertAlmostEqual(y1 - y0, height * 1.15, delta=height * 0.2)
                code, err = self.render(template([view]), "b.png", "--dpi", "203")
                self.assertEqual((code, err), (0, ""))
                _, _, px = read_png(self.folder / "b.png")
                dots = 203 / 96
                text_rows = px[int(y0 * dots):int(y1 * dots)]
                reds = sum(1 for row in text_rows for p in row
                           if p[0] > 200 and p[1] < 80 and p[2] < 80)
                self.assertEqual(reds > 0, red)
                if scans:
                    self.assertEqual(self.scan_middle(20, 60, 203), [data])

    def test_two_dimensional_barcodes_scan(self):
        self.assertTrue(shutil.which("zbarimg"), "scripts/setup installs zbar-tools")
        rows = [
            ("bcCodeQR", "[FR1.&#34;ID_DOCUMENT&#34;] [FR1.&#34;LNAME&#34;]", 120,
             "RM-2026-004517 N\u00fa\u00f1ez"),
            ("bcGS1DatabarE", "(01)09501101530003", 80, "0109501101530003"),
        ]
        for kind, text, height, decoded in rows:
            with self.subTest(kind=kind):
                view = ('<TfrxBarcode2DView Name="Q" Left="20" Top="20" Width="300" Height="%d" '
                        'BarType="%s" Rotation="0" Text="%s"/>' % (height, kind, text))
                code, err = self.render(template([view], 100, 60), "q.png", "--dpi", "203")
                self.assertEqual(code, 0, err)
                out = subprocess.run(["zbarimg", "-q", "--raw", str(self.folder / "q.png")],
                                     capture_output=True, text=True).stdout.strip()
                self.assertEqual(out, decoded)

    def test_qr_code_objects_scan_inside_their_margin(self):
        # "RM-2026-004517" is a QR symbol of 21 modules; at 96 dots per inch a pixel is a unit.
        rows = [
            ("its text", 'Text="RM-2026-004517"', 3, 4, "RM-2026-004517"),
            ("a field of a data set named after its owner",
             'Text="Test" DataField="MEDRECNO" DataSet="Form1.FR1"', 2, 2, "HC-778812"),
            ("no margin", 'Text="RM-2026-004517"', 3, 0, "RM-2026-004517"),
        ]
        for what, more, pixel, margin, decoded in rows:
            with self.subTest(what):
                side = (21 + 2 * margin) * pixel
                view = ('<TfrxQRcode Name="QRcode1" Description="QR code" Left="20" Top="20" '
                        'Width="%d" Height="%d" ShowHint="False" CodeParams.Margin="%d" '
                        'CodeParams.PixelSize="%d" %s/>' % (side, side, margin, pixel, more))
                code, err = self.render(template([view], 60, 60), "q.png", "--dpi", "96")
                self.assertEqual((code, err), (0, ""))
                _, _, px = read_png(self.folder / "q.png")
                dark = [(x, y) for y, row in enumerate(px) for x, p in enumerate(row) if p[0] < 128]
                first = 20 + margin * pixel
                self.assertEqual((min(x for x, _ in dark), min(y for _, y in dark)), (first, first))
                self.assertEqual(max(x for x, _ in dark) + 1 - first, 21 * pixel)
                out = subprocess.run(["zbarimg", "-q", "--raw", str(self.folder / "q.png")],
                                     capture_output=True, text=True).stdout.split()
                self.assertEqual(out, [decoded])

    def test_two_dimensional_modules_keep_their_size(self):
        # "RM-2026-004517" is a QR symbol of 21 modules. At 96 dots per inch a pixel is a unit.
        rows = [
            ("PixelSize 4 at the left", 300, 120, 'BarProperties.PixelSize="4"', 20, 84),
            ("centred", 300, 120, 'BarProperties.PixelSize="4" HAlign="haCenter"', 20 + 108, 84),
            ("at the right", 300, 120, 'BarProperties.PixelSize="3" HAlign="haRight"',
             20 + 300 - 63, 63),
            ("larger than its box: the box grows", 50, 50, 'BarProperties.PixelSize="4"', 20, 84),
        ]
        for what, width, height, more, left, side in rows:
            with self.subTest(what):
                view = ('<TfrxBarcode2DView Name="Q" Left="20" Top="20" Width="%d" Height="%d" '
                        'BarType="bcCodeQR" Rotation="0" Text="RM-2026-004517" %s/>'
                        % (width, height, more))
                code, err = self.render(template([view], 100, 60), "b.png", "--dpi", "96")
                self.assertEqual(code, 0, err)
                _, _, px = read_png(self.folder / "b.png")
                dark_x = [x for x, p in enumerate(px[20]) if p[0] < 128]  # the finder patterns' top
                dark_y = [y for y, row in enumerate(px) if row[left][0] < 128]
                self.assertEqual((dark_x[0], dark_x[-1] + 1 - dark_x[0]), (left, side))
                self.assertEqual((dark_y[0], dark_y[-1] + 1 - dark_y[0]), (20, side))
                out = subprocess.run(["zbarimg", "-q", "--raw", str(self.folder / "b.png")],
                                     capture_output=True, text=True).stdout.split()
                self.assertEqual(out, ["RM-2026-004517"])

    def test_code93_extended_is_one_unit_per_module(self):
        # At 96 dots per inch a unit is a pixel: "1234567890" is 127 modules from first bar to last.
        code, err = self.render(template([barcode("bcCode93Extended", "1234567890", left=10)]),
                                "w.png", "--dpi", "96")
        self.assertEqual(code, 0, err)
        _, _, rows = read_png(self.folder / "w.png")
        dark = [x for x, (r, g, b) in enumerate(rows[50]) if r < 128]
        self.assertEqual((dark[0], dark[-1] + 1 - dark[0]), (10, 127))

    def test_a_barcode_expression_may_be_a_quoted_literal(self):
        rows = [("bcCode128", "&#39;789123456789&#39;", "789123456789"),
                ("bcCode128", " &#39;IT&#39;&#39;S-1&#39; ", "IT'S-1"),
                ("bcCodeEAN13", "&#39;789123456789&#39;", "7891234567895")]
        for kind, expression, decoded in rows:
            with self.subTest(kind=kind, expression=expression):
                data = template([barcode(kind, "0", more='Expression="%s"' % expression)])
                code, err = self.render(data, "b.png", "--dpi", "203")
                self.assertEqual(code, 0, err)
                self.assertEqual(self.scan_middle(20, 60, 203), [decoded])

    def test_data_a_barcode_cannot_take_draws_nothing_and_says_so(self):
        rows = [
            ("bcCodeEAN13", "ABC123456789"),
            ("bcCodeEAN13", "45"),  # never an add-on symbol
            ("bcCodeEAN13", "7501031311308"),  # the check digit is 9
            ("bcCodeEAN8", "123"),
            ("bcCodeUPC_E0", "1123456"),  # number system 1 is UPC-E1's
            ("bcCode93Extended", "Jos\u00e9"),
            ("bcCode128", ""),
            ("bcCodeNoSuchKind", "123"),
        ]
        for kind, data in rows:
            with self.subTest(kind=kind, data=data):
                code, err = self.render(template([barcode(kind, data)]), "x.png", "--dpi", "96")
                self.assertEqual(code, 0, err)
                self.assertIn('The barcode "B" cannot show', err)
                _, _, pixels = read_png(self.folder / "x.png")
                self.assertTrue(all(p == (255, 255, 255) for row in pixels for p in row))

    def test_auto_width_text_prints_whole_from_the_side_its_alignment_keeps(self):
        # A box 30 units wide, from 150 to 180, holds "ANA" only; "ANA RUIZ" is about 60.
        rows = [("", lambda w: w["ANA"][0], 150 + 2),
                ('HAlign="haRight"', lambda w: w["RUIZ"][2], 180 - 2),
                ('HAlign="haCenter"', lambda w: (w["ANA"][0] + w["RUIZ"][2]) / 2, 165)]
        for more, edge, expected in rows:
            with self.subTest(more=more):
                words = self.words(template([
                    memo("N", "ANA RUIZ", 150, 20, 30, 18, 'AutoWidth="True" ' + more)]))
                self.assertEqual([w[0] for w in words], ["ANA", "RUIZ"])
                found = {w[0]: w[1:] for w in words}
                self.assertAlmostEqual(found["ANA"][1], found["RUIZ"][1], delta=0.5, msg="a line")
                self.assertAlmostEqual(edge(found), expected, delta=1)

    def test_a_data_set_entry_without_data_set_prints_nothing(self):
        def listed(entries):
            return template([memo("M", "[FR1.&#34;FNAME&#34;]", 0, 0, 150, 30)]).replace(
                b"<TfrxDataPage", b"<Datasets>%s</Datasets><TfrxDataPage" % entries)
        code, err = self.render(listed(b'<item DataSetName="Clientes"/>'), "x.pdf")
        self.assertEqual(code, 2, err)
        self.assertIn('The report\'s data-set list names "Clientes", which does not exist.', err)
        self.assertIn("the template prepared no page", err)
        self.assertFalse((self.folder / "x.pdf").exists())
        # The same template listing only FR1 prints the record.
        self.assertEqual([w[0] for w in self.words(listed(b'<item DataSetName="FR1"/>'))],
                         ["Jos\u00e9"])

    def test_no_colour_draws_no_line(self):
        none = 'Frame.Color="536870911" Frame.Width="2"'
        rows = [
            ("a text's frame", memo("F", "", 10, 10, 80, 20, 'Frame.Typ="15" ' + none)),
            ("a shape's outline", '<TfrxShapeView Name="S" Left="10" Top="10" Width="80" '
             'Height="60" Shape="skEllipse" %s/>' % none),
            ("a diagonal", '<TfrxShapeView Name="S" Left="10" Top="10" Width="80" Height="60" '
             'Shape="skDiagonal1" %s/>' % none),
            ("a line", '<TfrxLineView Name="L" Left="10" Top="10" Width="80" Height="0" '
             'Frame.Typ="4" %s/>' % none),
        ]
        for what, view in rows:
            with self.subTest(what):
                code, err = self.render(template([view], 30, 30), "n.png", "--dpi", "96")
                self.assertEqual(code, 0, err)
                _, _, px = read_png(self.folder / "n.png")
                self.assertTrue(all(p == (255, 255, 255) for row in px for p in row))

    def test_frames_fills_rounded_corners_and_pictures(self):
        red = write_png(self.folder / "red.png", 40, 20, (255, 0, 0))
        graphic = b"\x09TPngImage" + red  # the graphic's class, then a PNG's bytes as they are
        prop = (b"\x04Data\x0a" + len(graphic).to_bytes(4, "little") + graphic).hex().upper()
        objects = [
            memo("F", "", 10, 10, 80, 20, 'Frame.Typ="8" Frame.Color="8421504" Frame.Width="2" '
                 'Fill.BackColor="13421772"'),
            '<TfrxShapeView Name="S" Left="10" Top="50" Width="80" Height="60" '
            'Shape="skRoundRectangle" Curve="2" Frame.Color="0" Frame.Width="2"/>',
            '<TfrxPictureView Name="P" Left="110" Top="10" Width="60" Height="60" '
            'Picture.PropData="%s"/>' % prop,
        ]
        code, err = self.render(template(objects, 60, 40), "p.png", "--dpi", "96")
        self.assertEqual(code, 0, err)
        _, _, px = read_png(self.folder / "p.png")
        self.assertEqual(px[15][50], (204, 204, 204), "the fill")
        self.assertEqual(px[30][50], (128, 128, 128), "the bottom line, 2 units on the edge")
        self.assertEqual(px[10][50], (204, 204, 204), "no top line")
        self.assertEqual(px[50][50][0], 0, "the shape's top edge")
        self.assertEqual(px[51][11], (255, 255, 255), "the rounded corner leaves the corner out")
        self.assertEqual(px[80][10][0], 0, "the shape's left edge")
        # 40 by 20 stretched into 60 by 60, aspect kept, from the top-left: 60 by 30.
        self.assertEqual(px[12][112], (255, 0, 0))
        self.assertEqual(px[38][168], (255, 0, 0))
        self.assertEqual(px[45][140], (255, 255, 255), "below the picture")

    def test_jpeg_pictures_go_into_the_pdf_as_they_are(self):
        # Greyscale and colour JPEGs, baseline and progressive, are kept as they are (the printer
        # decodes the bytes we did); a CMYK one, which readers invert differently, is drawn from
        # its decoded pixels. Each prints red (or grey) where it stands, never inverted.
        rows = [("rgb", ["-colorspace", "sRGB", "-type", "TrueColor"], "jpeg", "rgb"),
                ("progressive", ["-type", "TrueColor", "-interlace", "JPEG"], "jpeg", "rgb"),
                ("grey", ["-colorspace", "Gray"], "jpeg", "gray"),
                ("cmyk", ["-colorspace", "CMYK"], "image", "rgb")]
        for name, options, encoding, colours in rows:
            with self.subTest(name):
                jpeg = self.folder / (name + ".jpg")
                fill = "gray50" if name == "grey" else "red"
                subprocess.run(["convert", "-size", "40x20", "xc:" + fill, *options, "-quality",
                                "95", str(jpeg)], check=True)
                graphic = b"\x0aTJPEGImage" + jpeg.read_bytes()
                prop = (b"\x04Data\x0a" + len(graphic).to_bytes(4, "little") +
                        graphic).hex().upper()
                view = ('<TfrxPictureView Name="P" Left="10" Top="10" Width="80" Height="40" '
                        'Stretched="True" Picture.PropData="%s"/>' % prop)
                code, err = self.render(template([view], 30, 20), "j.pdf")
                self.assertEqual(code, 0, err)
                listed = subprocess.run(["pdfimages", "-list", str(self.folder / "j.pdf")],
                                        capture_output=True, text=True, check=True).stdout
                image = listed.splitlines()[2].split()  # page num type width height color comp...
                self.assertEqual((image[2], image[3], image[4]), ("image", "40", "20"))
                self.assertEqual((image[5], image[8]), (colours, encoding))
                subprocess.run(["pdftoppm", "-r", "96", "-png", "-singlefile",
                                str(self.folder / "j.pdf"), str(self.folder / "j")], check=True)
                _, _, px = read_png(self.folder / "j.png")
                r, g, b = px[30][50]
                if name == "grey":
                    self.assertTrue(100 < r < 156 and r == g == b, px[30][50])
                else:
                    self.assertTrue(r > 200 and g < 60 and b < 60, px[30][50])
                self.assertEqual(px[5][5], (255, 255, 255), "outside the picture")


class PublicTemplatesTest(unittest.TestCase):
    def test_every_public_template_renders(self):
        samples = SOURCE_DIR.parent / "shared" / "fr3-samples"  # beside the checkout
        names = sorted(p.name for p in samples.glob("*.fr3"))
        self.assertGreaterEqual(len(names), 11, samples)
        folder = pathlib.Path(tempfile.mkdtemp(prefix="quenlap-samples-"))
        self.addCleanup(shutil.rmtree, folder, True)
        record = folder / "record.json"
        record.write_text(json.dumps(RECORD), encoding="utf-8")
        # Most list data sets of their own programs: such a template prints nothing and says so.
        refused = {"Etiqueta_RFID2.fr3", "Hypnotize_Etiq1.fr3", "Recibo_Cupom.fr3",
                   "TopMaster_Etiq1.fr3", "etiqueta.fr3", "etiquetaCliente.fr3", "etiquetas.fr3",
                   "relTeste.fr3"}
        for name in names:
            with self.subTest(sample=name):
                out = folder / (pathlib.Path(name).stem + ".pdf")
                code, err = render(samples / name, record, out)
                if name in refused:
                    self.assertEqual(code, 2, err)
                    self.assertIn("data-set list names", err)
                    self.assertIn("the template prepared no page", err)
                    self.assertFalse(out.exists())
                    # Without its list the template draws (a version 4 list is binary: kept).
                    data = (samples / name).read_bytes()
                    if b"<Datasets>" not in data:
                        continue
                    listless = folder / name
                    listless.write_bytes(re.sub(rb"<Datasets>.*?</Datasets>", b"", data,
                                                flags=re.S))
                    code, err = render(listless, record, out)
                self.assertEqual(code, 0, err)
                self.assertTrue(out.read_bytes().startswith(b"%PDF"))


class DeskLocaleTest(unittest.TestCase):
    """The label's numbers under the desk's locale, as quenlap prints them once GTK has set it."""

    def test_numbers_follow_the_desk_settings_only_where_a_format_asks(self):
        folder = pathlib.Path(tempfile.mkdtemp(prefix="quenlap-locale-"))
        self.addCleanup(shutil.rmtree, folder, True)
        record = folder / "record.json"
        record.write_text(json.dumps(dict(RECORD, age=4.5)), encoding="utf-8")
        path = folder / "t.fr3"
        # 17 May 2023 is day 45063; a display format prints the day number with separators.
        path.write_bytes(template([
            memo("A", "[FR1.&#34;AGE&#34;]", 10, 10, 300, 30),
            memo("F", "[FR1.&#34;DOCDATE&#34;]", 10, 50, 300, 30,
                 'DisplayFormat.FormatStr="#,##0.00" DisplayFormat.Kind="fkNumeric"'),
            memo("N", "[FR1.&#34;DOCDATE&#34; #n%2.2n]", 10, 90, 300, 30),
        ], 120, 40))
        rows = [
            # LC_ALL, the age as read, "#,##0.00", "%2.2n"
            ("C.UTF-8", "4.5", "45063.00", "45063.00"),  # the C locale groups no digits
            ("de_DE.UTF-8", "4.5", "45.063,00", "45.063,00"),
            ("es_ES.UTF-8", "4.5", "45.063,00", "45.063,00"),
        ]
        present = subprocess.run(["locale", "-a"], capture_output=True, text=True).stdout.split()
        for desk, age, float_format, number_format in rows:
            with self.subTest(desk=desk):
                self.assertIn(desk.replace("UTF-8", "utf8"), present, "scripts/locales makes it")
                out = folder / "out.pdf"
                code, err = render(path, record, out, env={"LC_ALL": desk})
                self.assertEqual(code, 0, err)
                lines = subprocess.run(["pdftotext", "-layout", str(out), "-"],
                                       capture_output=True, text=True, check=True).stdout.split()
                self.assertEqual(lines, [age, float_format, number_format])


if __name__ == "__main__":
    unittest.main()
