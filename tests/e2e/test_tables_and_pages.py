"""Tables, dot-matrix pages and dialog pages drawn by quenlap-render, read back with pdftotext,
pdffonts and the PNG's own pixels."""
import subprocess
import unittest

from quenlap_e2e import RenderCase, pdf_pages, pdf_words, read_png, render
from test_render import RECORD, template

FNAME = "[FR1.&#34;FNAME&#34;]"
# 17 May 2023 is day 45063: a number the desk's separators print.
DAY = "[FR1.&#34;DOCDATE&#34; #n%2.2n]"


def cell(name, text="", more=""):
    return '<TfrxTableCell Name="%s" Text="%s" Frame.Typ="15" %s/>' % (name, text, more)


# Columns 80, 60 and 60 wide from (10, 10); rows 30 high. "Head" spans the first two columns,
# "Tall" both rows, on red.
TABLE = ('<TfrxTableObject Name="T" Left="10" Top="10">'
         '<TfrxTableColumn Name="C1" Width="80"/><TfrxTableColumn Name="C2" Width="60"/>'
         '<TfrxTableColumn Name="C3" Width="60"/>'
         '<TfrxTableRow Name="R1" Height="30">'
         + cell("A1", "Head", 'ColSpan="2" HAlign="haCenter"') + cell("B1", "hidden")
         + cell("C1c", "Tall", 'RowSpan="2" Fill.BackColor="255"') +
         '</TfrxTableRow><TfrxTableRow Name="R2" Height="30">'
         + cell("A2", FNAME) + cell("B2", DAY, 'HAlign="haRight"') + cell("C2c", "covered") +
         '</TfrxTableRow></TfrxTableObject>')


def dot_matrix(objects, page_style=0):
    return ('<?xml version="1.0" encoding="utf-8"?>\n'
            '<TfrxReport Version="6.9.12" DotMatrixReport="True"><TfrxDataPage Name="Data"/>'
            '<TfrxDMPPage Name="Page1" PaperWidth="100" PaperHeight="50" PaperSize="256" '
            'LeftMargin="0" RightMargin="0" TopMargin="0" BottomMargin="0" FontStyle="%s">'
            '<TfrxPageHeader Name="H" Height="68" Width="377">%s</TfrxPageHeader>'
            '</TfrxDMPPage></TfrxReport>' % (page_style, "".join(objects))).encode("utf-8")


def dmp_memo(name, text, left, top, width, more=""):
    return ('<TfrxDMPMemoView Name="%s" Left="%s" Top="%s" Width="%s" Height="17" Text="%s" %s/>'
            % (name, left, top, width, text, more))


class TablesAndPagesTest(RenderCase):
    RECORD = RECORD

    def words(self, data):
        code, err = self.render(data, "out.pdf")
        self.assertEqual(code, 0, err)
        self.assertNotIn("does not support", err)
        return {w[0]: w[1:] for w in pdf_words(self.folder / "out.pdf")}

    def pixels(self, data):
        code, err = self.render(data, "out.png", "--dpi", "96")
        self.assertEqual(code, 0, err)
        return read_png(self.folder / "out.png")[2]

    def test_cells_print_in_place(self):
        words = self.words(template([TABLE], 60, 30))
        self.assertNotIn("hidden", words)
        self.assertNotIn("covered", words)
        # Centred over both columns; at the cell's left and right insets (GapX 2).
        self.assertAlmostEqual((words["Head"][0] + words["Head"][2]) / 2, 10 + 70, delta=1)
        self.assertAlmostEqual(words["Jos\u00e9"][0], 10 + 2, delta=1)
        self.assertAlmostEqual(words["45063.00"][2], 10 + 140 - 2, delta=1)
        self.assertGreater(words["Tall"][0], 150)
        for word in ("Head", "Tall"):
            self.assertTrue(10 < words[word][1] < 40, word)
        for word in ("Jos\u00e9", "45063.00"):
            self.assertTrue(40 < words[word][1] < 70, word)

    def test_frames_and_fills_follow_the_spans(self):
        rows = self.pixels(template([TABLE], 60, 30))

        def dark(x, y):  # a black line one unit wide falls on two pixels, grey
            return any(max(rows[y][i]) < 150 for i in range(x - 2, x + 3))

        # The line between the first two columns: in the second row, not across the span.
        self.assertTrue(dark(90, 55))
        self.assertFalse(dark(90, 25))
        # The table's outline and the line between the rows, under the spanning cell too.
        self.assertTrue(dark(10, 25) and dark(210, 55))
        self.assertTrue(any(max(rows[y][60]) < 150 for y in range(38, 43)))
        self.assertFalse(any(max(rows[y][180]) < 150 for y in range(38, 43)))
        # The tall cell's fill, in both rows.
        for y in (15, 65):
            r, g, b = rows[y][200]
            self.assertTrue(r > 200 and g < 60 and b < 60, (y, rows[y][200]))

    def test_numbers_in_cells_follow_the_desk(self):
        (self.folder / "t.fr3").write_bytes(template([TABLE], 60, 30))
        present = subprocess.run(["locale", "-a"], capture_output=True, text=True).stdout.split()
        for desk, number in (("C.UTF-8", "45063.00"), ("de_DE.UTF-8", "45.063,00"),
                             ("es_ES.UTF-8", "45.063,00")):
            with self.subTest(desk=desk):
                self.assertIn(desk.replace("UTF-8", "utf8"), present, "scripts/locales makes it")
                code, err = render(self.folder / "t.fr3", self.record, self.folder / "out.pdf",
                                   env={"LC_ALL": desk})
                self.assertEqual(code, 0, err)
                words = {w[0]: w[1:] for w in pdf_words(self.folder / "out.pdf")}
                self.assertIn(number, words)
                self.assertAlmostEqual(words[number][2], 10 + 140 - 2, delta=1)

    def test_dot_matrix_texts_sit_on_the_character_grid(self):
        data = dot_matrix([
            dmp_memo("Ten", "ABCDEFGHIJ", 19.2, 0, 200),
            dmp_memo("Cond", "KLMNOPQRST", 19.2, 17, 200),  # the page's style: condensed
            dmp_memo("Wide", "UVWXY", 19.2, 34, 200, 'ParentFont="False" FontStyle="64"'),
            dmp_memo("Right", FNAME, 0, 51, 96, 'HAlign="haRight" ParentFont="False"'),
            '<TfrxDMPCommand Name="Esc" Left="0" Top="0" Width="9,6" Height="17" '
            'Command="#27#80"/>',
        ], page_style=32)
        data = data.replace(b'Name="Ten"', b'Name="Ten" ParentFont="False" FontStyle="0"')
        code, err = self.render(data, "out.pdf")
        self.assertEqual(code, 0, err)
        self.assertNotIn("does not support", err)
        found = pdf_words(self.folder / "out.pdf")
        # Ten characters an inch at 10 cpi, 17.14 condensed, 5 wide. Letter-spaced characters
        # come back one by one.
        for top, text, pitch in ((0, "ABCDEFGHIJ", 9.6), (17, "KLMNOPQRST", 96 / 17.14),
                                 (34, "UVWXY", 19.2)):
            with self.subTest(text=text):
                line = sorted((w for w in found if abs(w[2] - top) < 8), key=lambda w: w[1])
                self.assertEqual("".join(w[0] for w in line), text)
                self.assertAlmostEqual(line[0][1], 19.2, delta=1)
                advance = ((line[0][3] - line[0][1]) / len(text) if len(line) == 1 else
                           (line[-1][1] - line[0][1]) / (len(line) - 1))
                self.assertAlmostEqual(advance, pitch, delta=0.3)
        words = {w[0]: w[1:] for w in found}
        self.assertAlmostEqual(words["Jos\u00e9"][2], 96, delta=1)
        self.assertTrue(51 <= words["Jos\u00e9"][1] < 68)
        fonts = subprocess.run(["pdffonts", str(self.folder / "out.pdf")],
                               capture_output=True, text=True, check=True).stdout
        self.assertIn("LiberationMono", fonts)
        self.assertNotIn("LiberationSans", fonts)

    def test_dot_matrix_lines(self):
        rows = self.pixels(dot_matrix([
            '<TfrxDMPLineView Name="L" Left="4,8" Top="25,5" Width="200" Color="255"/>']))
        red = [x for x in range(0, 300) if rows[25][x][0] > 200 and rows[25][x][1] < 80]
        self.assertTrue(red, "a red rule on its line")
        self.assertAlmostEqual(min(red), 5, delta=1.5)
        self.assertAlmostEqual(max(red), 205, delta=1.5)
        self.assertTrue(all(sum(rows[10][x]) > 700 for x in range(0, 300)))

    def test_dialog_pages_print_nothing_and_scripts_run_on(self):
        script = ("begin&#13;&#10;if DialogPage1.ShowModal = mrOk then "
                  "Who.Text := Edit1.Text + &#39; &#39; + ComboBox1.Text;&#13;&#10;end.")
        data = template([
            '<TfrxMemoView Name="Who" Left="10" Top="10" Width="300" Height="30" Text=""/>'
        ], 60, 30).replace(b'<TfrxReport Version="6.9.12">',
                           b'<TfrxReport Version="6.9.12" ScriptText.Text="'
                           + script.encode() + b'">').replace(
            b'</TfrxReportPage>',
            b'</TfrxReportPage><TfrxDialogPage Name="DialogPage1" Caption="Ask" Width="300" '
            b'Height="200"><TfrxLabelControl Name="Label1" Caption="Name:"/>'
            b'<TfrxEditControl Name="Edit1" Text="Ana"/>'
            b'<TfrxComboBoxControl Name="ComboBox1" Items.Text="one&#13;&#10;two" ItemIndex="1"/>'
            b'<TfrxButtonControl Name="Button1" Caption="OK" ModalResult="1"/></TfrxDialogPage>')
        code, err = self.render(data, "out.pdf")
        self.assertEqual(code, 0, err)
        self.assertEqual(err.strip(), "")
        pages = pdf_pages(self.folder / "out.pdf")
        self.assertEqual(len(pages), 1)
        self.assertEqual([w[0] for w in pages[0][1]], ["Ana", "two"])


if __name__ == "__main__":
    unittest.main()
