"""Cross-tabs and charts drawn by quenlap-render: the grid's texts in place as pdftotext reads
them, under a comma-decimal desk too, and the charts' bars and slices by the PNG's pixels."""
import unittest

from quenlap_e2e import RenderCase, pdf_words, read_png, render
from test_render import RECORD

CELL = ('<TfrxMemoView Left="0" Top="0" Width="70" Height="24" HAlign="haRight" '
        'VAlign="vaCenter" Frame.Typ="15" GapX="3" %s Text="0"/>')


def cross_memos(cell_format=""):
    """The cross-tab's text objects as the designer keeps them, in a binary property."""
    total_cell = CELL % 'DisplayFormat.FormatStr="%2.2n" DisplayFormat.Kind="fkNumeric"'
    doc = ('<?xml version="1.0" encoding="utf-8" standalone="no"?><cross>'
           '<cellmemos>%s%s%s%s</cellmemos>'
           '<columnmemos><TfrxMemoView Width="70" Height="24" Font.Style="1" Text=""/></columnmemos>'
           '<columntotalmemos><TfrxMemoView Width="70" Height="24" Text="Sum"/></columntotalmemos>'
           '<cornermemos><TfrxMemoView Width="90" Height="20" Text=""/>'
           '<TfrxMemoView Width="140" Height="20" Text="Modality"/>'
           '<TfrxMemoView Width="0" Height="0" Visible="False" Text=""/>'
           '<TfrxMemoView Width="90" Height="24" Text="Patient"/></cornermemos>'
           '<rowmemos><TfrxMemoView Width="90" Height="24" VAlign="vaCenter" Text=""/></rowmemos>'
           '<rowtotalmemos><TfrxMemoView Width="90" Height="24" VAlign="vaCenter" Text="Total"/>'
           '</rowtotalmemos>'
           '<cellfunctions><item 1/></cellfunctions><columnsort><item 0/></columnsort>'
           '<rowsort><item 0/></rowsort></cross>'
           % (CELL % cell_format, CELL % cell_format, total_cell, total_cell)).encode("utf-8")
    stream = b"\x05Memos\x0a" + len(doc).to_bytes(4, "little") + doc + b"\x00"
    return stream.hex().upper()


def report(objects, band_height=40, more_bands=""):
    return ('<?xml version="1.0" encoding="utf-8"?>\n<TfrxReport Version="6.9.12">'
            '<TfrxDataPage Name="Data"/>'
            '<TfrxReportPage Name="Page1" PaperWidth="120" PaperHeight="90" PaperSize="256" '
            'LeftMargin="0" RightMargin="0" TopMargin="0" BottomMargin="0">'
            '<TfrxMasterData Name="M" Height="%s" Top="0" Width="453" RowCount="1">%s'
            '</TfrxMasterData>%s</TfrxReportPage></TfrxReport>'
            % (band_height, "".join(objects), more_bands)).encode("utf-8")


def cross(more="", memos=None):
    return ('<TfrxDBCrossView Name="Cross1" Left="10" Top="10" Width="200" Height="30" '
            'AutoSize="False" DownThenAcross="False" CellFields.Text="AGE" '
            'ColumnFields.Text="MODALIDAD" DataSet="frxDB" DataSetName="FR1" '
            'RowFields.Text="FNAME" PropData="%s" %s/>' % (memos or cross_memos(), more))


def short(text):
    return bytes([len(text)]) + text


def chart_stream(series_class, title=b"", color=None):
    """A serialized chart as the designer keeps it: its title and one series."""
    props = b""
    if title:
        props += short(b"Title.Text.Strings") + b"\x01\x06" + short(title) + b"\x00"
    series = short(series_class) + short(b"Series1")
    if color:
        series += short(b"SeriesColor") + b"\x07" + short(color)
    return (b"TPF0" + short(b"TChart") + short(b"Chart1") + props + b"\x00" + series
            + b"\x00\x00" + b"\x00").hex().upper()


def chart_with(*series):
    """A serialized chart of several titled series: (class, title) pairs."""
    body = b"".join(short(kind) + short(b"S%d" % i) + short(b"Title") + b"\x06" + short(title)
                    + b"\x00\x00" for i, (kind, title) in enumerate(series))
    return (b"TPF0" + short(b"TChart") + short(b"Chart1") + b"\x00" + body + b"\x00").hex().upper()


def version4_chart(stream, *items):
    """A version 4 chart: its stream and its series items' attributes in one PropData."""
    blob = bytes.fromhex(stream)
    data = short(b"Chart") + b"\x0a" + len(blob).to_bytes(4, "little") + blob
    data += short(b"ChartElevation") + b"\x03\x59\x01" + short(b"SeriesData") + b"\x01"
    for item in items:
        data += b"\x0c" + len(item).to_bytes(4, "little") + item
    data += b"\x00\x00"
    return ('<TfrxChartView Name="Chart1" Left="10" Top="10" Width="300" Height="200" '
            'PropData="%s"/>' % data.hex().upper())


def chart(stream, series, left=10, top=10, width=300, height=200):
    return ('<TfrxChartView Name="Chart1" Left="%s" Top="%s" Width="%s" Height="%s" Chart="%s" '
            'ChartElevation="345">%s</TfrxChartView>' % (left, top, width, height, stream, series))


class CrossTabTest(RenderCase):
    RECORD = dict(RECORD, age="4.5", rep_modality="MR")

    def words(self, data, env=None):
        path = self.folder / "t.fr3"
        path.write_bytes(data)
        code, err = render(path, self.record, self.folder / "out.pdf", env=env)
        self.assertEqual(code, 0, err)
        self.assertNotIn("does not support", err)
        words = {}
        for w in pdf_words(self.folder / "out.pdf"):
            words.setdefault(w[0], []).append(w[1:])
        return words

    def test_grid_prints_headers_cells_and_totals_in_place(self):
        for desk, cell, formatted in (("C.UTF-8", "4.5", "4.50"), ("de_DE.UTF-8", "4,5", "4,50"),
                                      ("es_ES.UTF-8", "4,5", "4,50")):
            with self.subTest(desk=desk):
                w = self.words(report([cross()]), env={"LC_ALL": desk})
                # The row of José: its header, its cell under MR, its total in the Sum column
                # in the total cells' own format.
                (jose,) = w["Jos\u00e9"]
                (mr,) = w["MR"]
                # José's cell, and the column's total on the total line.
                value, column_total = sorted(w[cell], key=lambda b: b[1])
                (total_column,) = w["Sum"]
                self.assertEqual(len(w[formatted]), 2)  # the row's total and the grand total
                row_total, grand = sorted(w[formatted], key=lambda b: b[1])
                # Row header in the first 90 units from the cross-tab's left at 10.
                self.assertGreaterEqual(jose[0], 10)
                self.assertLess(jose[2], 100)
                # The cell right-aligned in its 70 units under the column header.
                self.assertLess(abs(value[2] - (100 + 70 - 3)), 1.5)
                self.assertTrue(100 <= mr[0] and mr[2] <= 170)
                self.assertLess(mr[3], value[1])
                self.assertAlmostEqual(value[1], jose[1], delta=1)
                # The total column right of the data column, its values on their rows.
                self.assertGreaterEqual(total_column[0], 170)
                self.assertAlmostEqual(row_total[1], value[1], delta=1)
                self.assertGreater(row_total[0], 170)
                # The total line under José's row: its caption, the column's total, the grand
                # total.
                (total,) = w["Total"]
                self.assertGreater(total[1], jose[3])
                self.assertAlmostEqual(grand[1], total[1], delta=1)
                self.assertAlmostEqual(column_total[1], total[1], delta=1)
                self.assertAlmostEqual(column_total[2], value[2], delta=1)
                self.assertGreater(grand[0], 170)
                self.assertIn("Patient", w)
                self.assertIn("Modality", w)

    def test_grid_grows_its_band_and_the_next_band_follows(self):
        summary = ('<TfrxReportSummary Name="S" Height="20" Top="100" Width="453">'
                   '<TfrxMemoView Name="After" Left="0" Top="0" Width="200" Height="20" '
                   'Text="AFTER"/></TfrxReportSummary>')
        w = self.words(report([cross()], band_height=30, more_bands=summary))
        self.assertEqual(len(w["4.5"]), 2)
        # Title 20, headers 24, José 24, total 24 from the top at 10: 102.
        (after,) = w["AFTER"]
        self.assertGreaterEqual(after[1], 10 + 20 + 24 + 24 + 24 - 1)
        (total,) = w["Total"]
        self.assertGreater(after[1], total[3])

    def test_auto_size_fits_columns_to_their_texts(self):
        # The designer's widths give way to the texts': the captions are wider than the values.
        w = self.words(report([cross().replace('AutoSize="False" ', "")]))
        (patient,) = w["Patient"]
        (jose,) = w["Jos\u00e9"]
        (mr,) = w["MR"]
        (modality,) = w["Modality"]
        grand = max(w["4.50"], key=lambda b: b[1])
        self.assertLess(patient[2], mr[0])
        self.assertLess(jose[2], mr[0])
        # The title over the columns fits over them, the last widened for it.
        self.assertGreaterEqual(modality[0], patient[2])
        self.assertLessEqual(modality[2], grand[2] + 3 + 1)
        # Narrower than the designer's 90 + 70 + 70.
        self.assertLess(grand[2], 10 + 230)

    def test_plain_cells_stand_side_by_side_without_row_headers(self):
        # Per place the age's sum in two decimals, then the count of names.
        cells = (CELL % 'DisplayFormat.FormatStr="%2.2n" DisplayFormat.Kind="fkNumeric"'
                 + CELL % "") * 4
        doc = ('<?xml version="1.0" encoding="utf-8" standalone="no"?><cross>'
               '<cellmemos>%s</cellmemos><cellheadermemos>'
               '<TfrxMemoView Width="70" Height="20" Text="Age"/>'
               '<TfrxMemoView Width="70" Height="20" Text=""/></cellheadermemos>'
               '<columnmemos><TfrxMemoView Width="140" Height="24" Text=""/></columnmemos>'
               '<cellfunctions><item 1/><item 5/></cellfunctions></cross>' % cells).encode()
        memos = (b"\x05Memos\x0a" + len(doc).to_bytes(4, "little") + doc + b"\x00").hex().upper()
        view = cross('PlainCells="True" ShowRowHeader="False" ShowTitle="False" '
                     'ShowRowTotal="False" ShowColumnTotal="False"', memos)
        view = view.replace('CellFields.Text="AGE"', 'CellFields.Text="AGE&#13;&#10;FNAME"')
        for desk, age in (("C.UTF-8", "4.50"), ("de_DE.UTF-8", "4,50")):
            with self.subTest(desk=desk):
                w = self.words(report([view]), env={"LC_ALL": desk})
                self.assertNotIn("Jos\u00e9", w)
                (mr,) = w["MR"]
                (name,) = w["Age"]
                (count_name,) = w["FNAME"]
                (value,) = w[age]
                (count,) = w["1"]
                # From the cross-tab's left: the column over both cells, the cells' names
                # under it, the sum and the count side by side under them.
                self.assertLess(abs(value[2] - (10 + 70 - 3)), 1.5)
                self.assertLess(abs(count[2] - (10 + 140 - 3)), 1.5)
                self.assertAlmostEqual(value[1], count[1], delta=1)
                self.assertTrue(10 <= name[0] and name[2] <= 80 <= count_name[0])
                self.assertTrue(mr[3] <= name[1] and name[3] <= value[1])

    def test_totals_switched_off_leave_only_the_cell(self):
        w = self.words(report([cross('ShowRowTotal="False" ShowColumnTotal="False" '
                                     'ShowTitle="False"')]))
        self.assertNotIn("Total", w)
        self.assertNotIn("Sum", w)
        self.assertNotIn("Modality", w)
        self.assertEqual(len(w["4.5"]), 1)


class ChartTest(RenderCase):
    RECORD = dict(RECORD, age="30")

    def pixels(self, data):
        code, err = self.render(data, "out.png", "--dpi", "96")
        self.assertEqual(code, 0, err)
        self.assertNotIn("does not support", err)
        return read_png(self.folder / "out.png")[2]

    @staticmethod
    def runs(column, colour, tolerance=40):
        """(first, last) rows of `colour` in a column of pixels."""
        rows = [y for y, p in enumerate(column)
                if all(abs(a - b) <= tolerance for a, b in zip(p, colour))]
        return (rows[0], rows[-1]) if rows else None

    def test_bars_from_fixed_values_stand_in_their_colour_and_height(self):
        series = ('<TfrxSeriesItem DataType="dtFixedData" ValuesX="a;b;c" ValuesY="10;20;40" '
                  'SortOrder="soNone" TopN="0" XType="xtText"/>')
        px = self.pixels(report([chart(chart_stream(b"TBarSeries", b"Visits", b"clRed"), series)],
                                band_height=230))
        red = (255, 0, 0)
        # Three red bars left to right over one baseline, heights 1 : 2 : 4.
        spans = []
        x = 0
        row_width = len(px[0])
        while x < row_width:
            column = [px[y][x] for y in range(len(px))]
            if self.runs(column, red, 10):
                start = x
                while x < row_width and self.runs([px[y][x] for y in range(len(px))], red, 10):
                    x += 1
                spans.append((start, x - 1))
            x += 1
        self.assertEqual(len(spans), 3, spans)
        heights, bottoms = [], []
        for first, last in spans:
            top, bottom = self.runs([px[y][(first + last) // 2] for y in range(len(px))], red, 10)
            heights.append(bottom - top + 1)
            bottoms.append(bottom)
        self.assertLessEqual(max(bottoms) - min(bottoms), 1)
        self.assertAlmostEqual(heights[1] / heights[0], 2, delta=0.15)
        self.assertAlmostEqual(heights[2] / heights[0], 4, delta=0.3)
        # All inside the chart's box (10..310, 10..210).
        self.assertTrue(10 <= spans[0][0] and spans[-1][1] <= 310)
        self.assertTrue(10 <= min(bottoms) <= 210)

    def test_horizontal_bars_lie_from_one_axis_in_their_lengths(self):
        series = ('<TfrxSeriesItem DataType="dtFixedData" ValuesX="a;b;c" ValuesY="10;20;40" '
                  'SortOrder="soNone" TopN="0" XType="xtText"/>')
        data = report([chart(chart_stream(b"THorizBarSeries", b"Visits", b"clRed"), series)],
                      band_height=230)
        px = self.pixels(data)
        red = (255, 0, 0)
        # Three red bars top to bottom from one left edge, lengths 1 : 2 : 4.
        bars = []
        for y, row in enumerate(px):
            xs = [x for x, p in enumerate(row) if all(abs(a - b) <= 10 for a, b in zip(p, red))]
            if xs and (not bars or bars[-1][0] != y - 1 - bars[-1][3]):
                bars.append([y, xs[0], xs[-1], 0])
            elif xs:
                bars[-1][3] += 1
        self.assertEqual(len(bars), 3, bars)
        lefts = {b[1] for b in bars}
        self.assertLessEqual(max(lefts) - min(lefts), 1)
        lengths = [b[2] - b[1] + 1 for b in bars]
        self.assertAlmostEqual(lengths[1] / lengths[0], 2, delta=0.15)
        self.assertAlmostEqual(lengths[2] / lengths[0], 4, delta=0.3)
        self.assertTrue(10 <= min(lefts) and max(b[2] for b in bars) <= 310)
        # The labels left of their bars, the values along the bottom.
        code, err = self.render(data, "out.pdf")
        self.assertEqual(code, 0, err)
        words = {w[0]: w[1:] for w in pdf_words(self.folder / "out.pdf")}
        self.assertLess(words["c"][2], min(lefts))
        self.assertLess(words["a"][3], words["c"][1])
        self.assertGreater(words["40"][1], max(b[0] + b[3] for b in bars))

    def test_pie_slices_go_clockwise_from_twelve(self):
        series = ('<SeriesData><item DataType="dtFixedData" Values1="one;two;three" '
                  'Values2="1;1;2"/></SeriesData>')
        px = self.pixels(report([chart(chart_stream(b"TPieSeries"), series)], band_height=230))
        blue, orange, green = (0x44, 0x72, 0xC4), (0xED, 0x7D, 0x31), (0x70, 0xAD, 0x47)
        found = [(x, y) for y, row in enumerate(px) for x, p in enumerate(row)
                 if any(all(abs(a - b) <= 8 for a, b in zip(p, c)) for c in (blue, orange, green))]
        xs, ys = [x for x, _ in found], [y for _, y in found]
        # The legend's swatches are beside the pie: the pie is the tallest stretch.
        cy = (min(ys) + max(ys)) / 2
        radius = (max(ys) - min(ys)) / 2
        left = min(xs)
        cx = left + radius
        self.assertGreater(radius, 60)

        def at(dx, dy):
            return px[int(cy + dy * radius / 2)][int(cx + dx * radius / 2)]

        for (dx, dy), colour in (((1, -1), blue), ((1, 1), orange), ((-1, 0), green)):
            with self.subTest(quadrant=(dx, dy)):
                self.assertTrue(all(abs(a - b) <= 8 for a, b in zip(at(dx, dy), colour)),
                                at(dx, dy))

    def test_axis_numbers_follow_the_desk(self):
        series = '<TfrxSeriesItem DataType="dtFixedData" ValuesX="a;b" ValuesY="1;2,5"/>'
        path = self.folder / "t.fr3"
        path.write_bytes(report([chart(chart_stream(b"TLineSeries"), series)], band_height=230))
        for desk, half in (("C.UTF-8", "0.5"), ("de_DE.UTF-8", "0,5"), ("es_ES.UTF-8", "0,5")):
            with self.subTest(desk=desk):
                code, err = render(path, self.record, self.folder / "out.pdf", env={"LC_ALL": desk})
                self.assertEqual(code, 0, err)
                words = [w[0] for w in pdf_words(self.folder / "out.pdf")]
                self.assertIn(half, words)
                self.assertIn(half.replace("0", "2"), words)  # the top of the axis: 2.5

    def test_several_series_are_named_under_the_chart(self):
        items = ('<SeriesData><item DataType="dtFixedData" Values1="a;b" Values2="1;2"/>'
                 '<item DataType="dtFixedData" Values1="a;b" Values2="2;1"/></SeriesData>')
        code, err = self.render(report([chart(chart_with((b"TBarSeries", b"Visits"),
                                                          (b"TLineSeries", b"Costs")), items)],
                                       band_height=230), "out.pdf")
        self.assertEqual(code, 0, err)
        words = {w[0]: w[1:] for w in pdf_words(self.folder / "out.pdf")}
        # The legend's line under the point labels, the series in their order.
        self.assertGreater(words["Visits"][1], words["a"][3])
        self.assertLess(words["Visits"][2], words["Costs"][0])
        self.assertLess(words["Costs"][3], 10 + 200)

    def test_version4_chart_reads_its_look_and_series_from_one_property(self):
        fixed = b' DataType="dtFixedData" ValuesX="a;b;c" ValuesY="10;20;40" SortOrder="soNone"'
        from_data = (b' DataType="dtDBData" DataSet="x" DataSetName="FR1" SortOrder="soNone" '
                     b'XSource="FR1.&#34;FNAME&#34;" YSource="FR1.&#34;AGE&#34;"')
        for items, labels, top in (((fixed,), ["a", "b", "c"], "40"),
                                   ((from_data,), ["Jos\u00e9"], "30"),
                                   ((fixed, from_data), ["a", "b", "c"], "40")):
            with self.subTest(labels=labels, items=len(items)):
                stream = chart_with(*[(b"TBarSeries", b"S%d" % i) for i in range(len(items))])
                if len(items) == 1:
                    stream = chart_stream(b"TBarSeries", b"Visits", b"clRed")
                data = report([version4_chart(stream, *items)], band_height=230)
                code, err = self.render(data, "out.pdf")
                self.assertEqual(code, 0, err)
                self.assertNotIn("does not support", err)
                words = [w[0] for w in pdf_words(self.folder / "out.pdf")]
                for label in labels + [top]:
                    self.assertIn(label, words)
                if len(items) == 1:
                    self.assertIn("Visits", words)
                    column = [row[160] for row in self.pixels(data)]
                    self.assertIsNotNone(self.runs(column, (255, 0, 0), 10))

    def test_series_from_the_data_set_and_what_is_not_drawn_is_told(self):
        series = ('<TfrxSeriesItem DataType="dtDBData" DataSetName="FR1" '
                  'XSource="FR1.&#34;FNAME&#34;" YSource="FR1.&#34;AGE&#34;"/>')
        self.render(report([chart(chart_stream(b"TBarSeries", color=b"clBlue"), series)],
                           band_height=230), "out.pdf")
        words = [w[0] for w in pdf_words(self.folder / "out.pdf")]
        # The record's name under its bar, the axis up to 30.
        self.assertIn("Jos\u00e9", words)
        self.assertIn("30", words)
        self.assertIn("0", words)
        code, err = self.render(report([chart(chart_stream(b"TPolarSeries"), series)]), "o.pdf")
        self.assertEqual(code, 0, err)
        self.assertIn("TPolarSeries", err)


if __name__ == "__main__":
    unittest.main()
