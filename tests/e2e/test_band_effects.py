"""Band filters, footers after each row, master-detail events, aligned subreports, hatched and
clear fills, print visibility and fonts saved at other resolutions, as quenlap-render prints them:
positions read back with pdftotext -bbox, fills from pdftoppm's pixels."""
import subprocess
import unittest

from quenlap_e2e import RenderCase, pdf_pages, read_png, write_png
from test_bands import RECORD, band, page, report

WHITE = (255, 255, 255)


def memo(name, text, left, top, width, height, more=""):
    return ('<TfrxMemoView Name="%s" Left="%s" Top="%s" Width="%s" Height="%s" Text="%s" %s/>'
            % (name, left, top, width, height, text, more))


def scripted(script, *pages):
    """A report whose script is `script`, lines joined."""
    data = report(*pages).decode("utf-8")
    text = "&#13;&#10;".join(script)
    return data.replace('<TfrxReport Version="6.9.12">',
                        '<TfrxReport Version="6.9.12" ScriptText.Text="%s">' % text).encode()


class BandEffectsTest(RenderCase):
    RECORD = RECORD

    def words(self, data):
        """Page 1's words as (text, xMin, yMin, xMax, yMax) in report units, top to bottom,
        and quenlap-render's messages."""
        code, err = self.render(data, "out.pdf")
        self.assertEqual(code, 0, err)
        pages = pdf_pages(self.folder / "out.pdf")
        return sorted(pages[0][1], key=lambda w: (w[2], w[1])), err

    def pixels(self, data):
        """Page 1 of the PDF as pdftoppm draws it at 96 dpi: one pixel a report unit."""
        code, err = self.render(data, "out.pdf")
        self.assertEqual(code, 0, err)
        subprocess.run(["pdftoppm", "-r", "96", "-png", "-f", "1", "-l", "1", "-aa", "no",
                        "-aaVector", "no", str(self.folder / "out.pdf"),
                        str(self.folder / "page")], check=True)
        png = next(self.folder.glob("page*.png"))
        return read_png(png)[2]

    def test_a_filter_leaves_out_the_rows_for_which_it_is_false(self):
        # AGE is 45 in the record. A band whose every row is left out prints neither header nor
        # footer; Line# counts the rows printed, so "<= 2" keeps the first two of five.
        cases = [
            ('DataSet="FR1" DataSetName="FR1" Filter="&#60;FR1.&#34;age&#34;&#62; &#62; 50"', []),
            ('DataSet="FR1" DataSetName="FR1" Filter="&#60;FR1.&#34;age&#34;&#62; = 45"',
             ["HEAD", "ROW1", "FOOT"]),
            ('RowCount="5" Filter="&#60;Line#&#62; &#60;= 2"', ["HEAD", "ROW1", "ROW2", "FOOT"]),
            ('RowCount="2" Filter=""', ["HEAD", "ROW1", "ROW2", "FOOT"]),
        ]
        for more, expected in cases:
            with self.subTest(band=more):
                data = report(page("Page1", "".join([
                    band("Header", "Head", 0, "HEAD"),
                    band("MasterData", "Rows", 30, "ROW[Line#]", more),
                    band("Footer", "Foot", 60, "FOOT"),
                    band("ReportSummary", "Sum", 90, "END"),
                ])))
                words, err = self.words(data)
                self.assertNotIn("does not support", err)
                self.assertEqual([w[0] for w in words], expected + ["END"])
                tops = [w[2] for w in words]
                for before, after in zip(tops, tops[1:]):
                    self.assertAlmostEqual(after - before, 20, delta=0.5)

    def test_a_footer_after_each_row_follows_every_row_and_not_the_last_again(self):
        for after_each, expected in (
                ("True", ["ROW1", "FOOT", "ROW2", "FOOT", "ROW3", "FOOT", "END"]),
                ("False", ["ROW1", "ROW2", "ROW3", "FOOT", "END"])):
            with self.subTest(footer_after_each=after_each):
                data = report(page("Page1", "".join([
                    band("Footer", "Foot", 60, "FOOT"),
                    band("MasterData", "Rows", 30, "ROW[Line#]",
                         'RowCount="3" FooterAfterEach="%s"' % after_each),
                    band("ReportSummary", "Sum", 90, "END"),
                ])))
                words, err = self.words(data)
                self.assertNotIn("does not support", err)
                self.assertEqual([w[0] for w in words], expected)
                self.assertAlmostEqual(words[-1][2] - words[0][2], 20 * (len(expected) - 1),
                                       delta=0.5)

    def test_the_master_detail_event_runs_before_each_rows_details(self):
        data = scripted(
            ["var n: Integer;",
             "procedure MasterOnMasterDetail(Sender: TfrxComponent);",
             "begin", "  n := n + 1;", "  DetailText.Text := 'DETAIL' + IntToStr(n);", "end;",
             "begin", "  n := 0;", "end."],
            page("Page1", "".join([
                band("MasterData", "Master", 0, "MASTER[Line#]",
                     'RowCount="2" OnMasterDetail="MasterOnMasterDetail"'),
                band("DetailData", "Detail", 30, "unset", 'RowCount="1"'),
            ])))
        words, err = self.words(data)
        self.assertNotIn("does not support", err)
        self.assertEqual([w[0] for w in words], ["MASTER1", "DETAIL1", "MASTER2", "DETAIL2"])

    def test_an_aligned_subreport_prints_at_its_aligned_place(self):
        # The holding band is 378 units wide and 60 high; the box is 100 by 20, designed at
        # (5, 5). Its page's text sits 2 units in from the box's left and 1 down.
        cases = [("", 5, 5), ("baLeft", 0, 5), ("baRight", 278, 5), ("baCenter", 139, 5),
                 ("baWidth", 0, 5), ("baBottom", 5, 40), ("baClient", 0, 0)]
        for align, left, top in cases:
            with self.subTest(align=align):
                sub = ('<TfrxSubreport Name="Sub" Left="5" Top="5" Width="100" Height="20" '
                       'Page="Page2" Align="%s"/>' % align)
                data = report(
                    page("Page1", band("MasterData", "Holder", 0, "", 'RowCount="1"', height=60,
                                       inner=sub)),
                    page("Page2", band("MasterData", "Inner", 0, "INNER", 'RowCount="1"')))
                words, err = self.words(data)
                self.assertNotIn("does not support", err)
                self.assertEqual([w[0] for w in words], ["INNER"])
                self.assertAlmostEqual(words[0][1], left + 2, delta=1)
                self.assertAlmostEqual(words[0][2], top + 1, delta=2)

    def test_hatched_and_clear_fills(self):
        # Boxes 40 units square at (0, 0) on bands and as objects: a hatched fill repeats every 8
        # units, one unit wide, over the fill colour (green) or over nothing.
        # The reader smooths a pattern's edges a little: next to a line a pixel is between the
        # line's colour and the background's.
        def dark(px):
            return sum(px) < 200

        def greenish(px):
            return px[0] < 60 and px[2] < 60 and px[1] > 150

        def box(fill):
            return report(page("Page1", '<TfrxMasterData Name="D" Height="40" Width="378" '
                               'RowCount="1">%s</TfrxMasterData>'
                               % memo("M", "", 0, 0, 40, 40, fill)))

        def band_box(fill):
            return report(page("Page1", '<TfrxMasterData Name="D" Height="40" Width="40" '
                               'RowCount="1" %s/>' % fill))

        hatch = 'Fill.BackColor="65280" Fill.ForeColor="0" Fill.Style="%s"'
        for style, make in (("bsHorizontal", box), ("bsHorizontal", band_box)):
            with self.subTest(style=style, on=make.__name__):
                px = self.pixels(make(hatch % style))
                column = [px[y][20] for y in range(2, 38)]
                lines = [y for y, p in zip(range(2, 38), column) if dark(p)]
                self.assertGreaterEqual(len(lines), 4)
                self.assertEqual({b - a for a, b in zip(lines, lines[1:])}, {8})
                self.assertTrue(all(greenish(p) for p in column if not dark(p)), column)
                self.assertTrue(all(not dark(px[lines[0]][x]) for x in range(45, 60)),
                                "the hatch stays in its box")
        with self.subTest(style="bsVertical"):
            px = self.pixels(box(hatch % "bsVertical"))
            lines = [x for x in range(2, 38) if dark(px[20][x])]
            self.assertEqual({b - a for a, b in zip(lines, lines[1:])}, {8})
            self.assertTrue(all(dark(px[y][lines[0]]) for y in range(2, 38)))
        with self.subTest(style="bsCross"):
            px = self.pixels(box(hatch % "bsCross"))
            rows = [y for y in range(2, 38) if all(dark(px[y][x]) for x in range(2, 38))]
            columns = [x for x in range(2, 38) if all(dark(px[y][x]) for y in range(2, 38))]
            self.assertGreaterEqual(len(rows), 4)
            self.assertGreaterEqual(len(columns), 4)
        for style, step in (("bsFDiagonal", 1), ("bsBDiagonal", -1)):
            with self.subTest(style=style):
                px = self.pixels(box(hatch % style))
                # Down to the right, x - y is the same along a line; up to the right, x + y.
                points = [(x, y) for y in range(4, 36) for x in range(4, 36) if dark(px[y][x])]
                along = {(x - step * y) % 8 for x, y in points}
                across = {(x + step * y) % 8 for x, y in points}
                self.assertLessEqual(len(along), 3, sorted(along))
                self.assertEqual(len(across), 8)
        with self.subTest(style="bsClear"):
            px = self.pixels(box('Fill.BackColor="255" Fill.Style="bsClear"'))
            self.assertEqual(px[20][20], WHITE)
        with self.subTest(style="version 4 bsVertical"):
            # One colour: red lines over nothing.
            px = self.pixels(box('Color="255" BrushStyle="bsVertical"'))
            row = [px[20][x] for x in range(2, 38)]
            self.assertIn((255, 0, 0), row)
            self.assertIn(WHITE, row)
            self.assertEqual({p[0] for p in row}, {255}, "red over white, nothing else")
        with self.subTest(style="bsSolid"):
            px = self.pixels(box('Fill.BackColor="255" Fill.ForeColor="0" Fill.Style="bsSolid"'))
            self.assertEqual(px[20][20], (255, 0, 0))

    def test_visibility_without_print_hides_the_object(self):
        cases = [("3", False), ("[vsPreview,vsExport]", False), ("4", True),
                 ("[vsPreview,vsPrint]", True), ("7", True)]
        for visibility, shown in cases:
            with self.subTest(visibility=visibility):
                data = report(page("Page1", "".join([
                    band("MasterData", "Rows", 0, "ROW", 'RowCount="1"', inner=memo(
                        "Extra", "EXTRA", 200, 0, 100, 20, 'Visibility="%s"' % visibility)),
                    band("ReportSummary", "Sum", 30, "END",
                         'Visibility="%s"' % visibility),
                ])))
                words, err = self.words(data)
                self.assertNotIn("does not support", err)
                expected = ["ROW", "EXTRA", "END"] if shown else ["ROW"]
                self.assertEqual([w[0] for w in words], expected)

    def test_a_font_saved_at_another_resolution_prints_at_its_size(self):
        # -20 pixels at 120 per inch is -16 at 96: the same as a font of Height -16.
        def height(font):
            data = report(page("Page1", band(
                "MasterData", "Rows", 0, "", 'RowCount="1"', height=60,
                inner=memo("M", "Hg", 0, 0, 200, 60, 'ParentFont="False" Font.Name="Arial" '
                           + font))))
            words, err = self.words(data)
            self.assertNotIn("does not support", err)
            return words[0][4] - words[0][2]

        at96 = height('Font.Height="-16"')
        self.assertAlmostEqual(height('Font.Height="-20" Font.PixelsPerInch="120"'), at96,
                               delta=0.3)
        self.assertAlmostEqual(height('Font.Height="-16" Font.PixelsPerInch="96"'), at96,
                               delta=0.3)
        self.assertAlmostEqual(height('Font.Size="12"'), at96, delta=0.3)  # 12 pt is 16 px
        self.assertGreater(height('Font.Height="-20"'), at96 + 2)

    def test_a_vertical_band_prints_a_column_for_each_row_in_the_bands_it_crosses(self):
        # The vertical band starts at x 100 and is 60 wide; its objects at heights 0 and 40 lie
        # in the report title (0 to 30) and the master data band (40 to 60), one of them on the
        # page's other data band. Three rows: columns at 100, 160 and 220.
        columns = ('<TfrxMasterData Name="Across" Vertical="True" Left="100" Top="0" '
                   'Width="60" Height="200" RowCount="3" %s>'
                   + memo("Head", "H[Line#]", 0, 5, 50, 20)
                   + memo("Cell", "C[Line#]", 0, 40, 50, 20)
                   + '</TfrxMasterData>')
        for more, count in (("", 3), ('Filter="&#60;Line#&#62; &#60;= 2"', 2)):
            with self.subTest(band=more):
                data = report(page("Page1", "".join([
                    band("ReportTitle", "Title", 0, "TITLE", height=30),
                    band("MasterData", "Rows", 40, "ROW", 'RowCount="1"'),
                    columns % more,
                ])))
                words, err = self.words(data)
                self.assertNotIn("does not support", err)
                found = {w[0]: (round(w[1]), round(w[2])) for w in words}
                self.assertEqual(found["TITLE"], (2, 1))
                self.assertEqual(found["ROW"][1], 31)
                for i in range(count):
                    x = 100 + 60 * i + 2
                    self.assertEqual(found["H%d" % (i + 1)], (x, 6))
                    self.assertEqual(found["C%d" % (i + 1)], (x, 31))
                self.assertEqual(len(words), 2 + 2 * count)
        # A header drawn left of the band prints once before its columns, a footer drawn right
        # of it once after them, both where the bands they cross are; without rows, neither.
        cases = [(3, "", {"SIDE": (52, 31), "END": (282, 31)}), (1, "", {"END": (162, 31)}),
                 (0, 'Filter="&#60;Line#&#62; &#62; 5"', {})]
        for rows, more, expected in cases:
            with self.subTest(header="vertical", rows=rows):
                data = report(page("Page1", "".join([
                    band("ReportTitle", "Title", 0, "TITLE", height=30),
                    band("MasterData", "Rows", 40, "ROW", 'RowCount="1"'),
                    ('<TfrxHeader Name="Side" Vertical="True" Left="50" Top="0" Width="50" '
                     'Height="200">' + memo("SideText", "SIDE", 0, 40, 40, 20) + '</TfrxHeader>'
                     if rows != 1 else ""),
                    '<TfrxFooter Name="End" Vertical="True" Left="160" Top="0" Width="60" '
                    'Height="200">' + memo("EndText", "END", 0, 40, 50, 20) + '</TfrxFooter>',
                    (columns % more).replace('RowCount="3"', 'RowCount="%d"' % max(rows, 1)),
                ])))
                words, err = self.words(data)
                self.assertNotIn("does not support", err)
                found = {w[0]: (round(w[1]), round(w[2])) for w in words}
                self.assertEqual({k: v for k, v in found.items() if k in ("SIDE", "END")},
                                 expected)
                self.assertEqual(len(words), 2 + 2 * rows + len(expected))

    def test_a_page_background_picture_and_a_glass_fill(self):
        # The picture covers the paper, under the page's frame and objects; the glass is red
        # with its upper half half-way to white.
        red = write_png(self.folder / "red.png", 8, 8, (255, 0, 0))
        graphic = b"\x09TPngImage" + red
        prop = (b"\x04Data\x0a" + len(graphic).to_bytes(4, "little") + graphic).hex().upper()
        glass = memo("Glass", "", 10, 60, 40, 20,
                     'FillType="ftGlass" Fill.Color="16711680" Fill.Blend="0,5"')
        for printable, stretched in (("True", "True"), ("False", "True"), ("True", "False")):
            with self.subTest(printable=printable, stretched=stretched):
                data = report(page("Page1", band("ReportTitle", "Title", 0, "", height=100,
                                                 inner=glass),
                                   'BackPicture.PropData="%s" BackPicturePrintable="%s" '
                                   'BackPictureStretched="%s" Frame.Typ="15" Frame.Width="2"'
                                   % (prop, printable, stretched)))
                code, err = self.render(data, "out.pdf")
                self.assertEqual(code, 0, err)
                self.assertNotIn("does not support", err)
                px = self.pixels(data)
                background = (255, 0, 0) if printable == "True" else WHITE
                # Not stretched: its eight pixels in the paper's corner, one a unit.
                self.assertEqual(px[5][5], background)
                if stretched == "False":
                    self.assertEqual(px[12][12], WHITE)
                    background = WHITE
                self.assertEqual(px[300][200], background)
                self.assertEqual(px[550][370], background)  # the paper's far corner
                self.assertEqual(px[0][200], (0, 0, 0))  # the frame over it
                self.assertEqual(px[75][30], (0, 0, 255))
                top = px[65][30]
                self.assertEqual(top[2], 255)
                self.assertTrue(120 <= top[0] <= 135 and top[0] == top[1], top)

    def test_a_subreports_handlers_run_around_it_and_may_hide_it(self):
        # Each row's subreport runs both handlers; the first hides it on the second row.
        script = ["procedure SubBefore(Sender: TfrxComponent);", "begin",
                  "  Before.Text := Before.Text + 'B';",
                  "  Sub.Visible := <Line#> = 1;", "end;",
                  "procedure SubAfter(Sender: TfrxComponent);", "begin",
                  "  After.Text := After.Text + 'A';", "end;", "begin", "end."]
        for rows in (1, 2):
            with self.subTest(rows=rows):
                data = scripted(script, page("Page1", "".join([
                    band("MasterData", "Rows", 0, "ROW", 'RowCount="%d"' % rows,
                         inner='<TfrxSubreport Name="Sub" Left="200" Top="0" Width="100" '
                               'Height="20" Page="Inner" OnBeforePrint="SubBefore" '
                               'OnAfterPrint="SubAfter"/>'),
                    band("ReportSummary", "Summary", 60, "", inner=(
                        memo("Before", "", 0, 0, 100, 20) + memo("After", "", 200, 0, 100, 20))),
                ])), page("Inner", band("MasterData", "InRows", 0, "INSIDE", 'RowCount="1"')))
                words, err = self.words(data)
                self.assertNotIn("does not support", err)
                self.assertEqual(err.strip(), "")
                texts = [w[0] for w in words]
                self.assertEqual(texts.count("INSIDE"), 1)
                self.assertIn("B" * rows, texts)
                self.assertIn("A" * rows, texts)

    def test_the_reports_data_set_prints_its_pages_once_for_the_label_record(self):
        data = report(page("Page1", band("ReportTitle", "Title", 0, "AGE [FR1.&#34;age&#34;]"))
                      ).replace(b'<TfrxReport Version="6.9.12">',
                                b'<TfrxReport Version="6.9.12" DataSet="FR1" DataSetName="FR1">')
        code, err = self.render(data, "out.pdf")
        self.assertEqual(code, 0, err)
        self.assertEqual(err, "")
        pages = pdf_pages(self.folder / "out.pdf")
        self.assertEqual([[w[0] for w in words] for _, words in pages], [["AGE", "45"]])

    def test_settings_that_change_no_label_are_not_told(self):
        data = report(page("Page1", band(
            "MasterData", "Rows", 0, "ROW", 'RowCount="1" AllowMirrorMode="True"',
            inner=memo("Link", "LINK", 200, 0, 100, 20,
                       'Hyperlink.Kind="hkURL" Hyperlink.Value="x" IndexTag="1" '
                       'ContentScaleOptions.Constraints.MaxIterationValue="0" '
                       'ContentScaleOptions.Constraints.MinIterationValue="0"'))))
        words, err = self.words(data)
        self.assertNotIn("does not support", err)
        self.assertEqual([w[0] for w in words], ["ROW", "LINK"])


if __name__ == "__main__":
    unittest.main()
