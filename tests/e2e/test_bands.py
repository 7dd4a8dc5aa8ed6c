"""Bands and subreports as quenlap-render prints them, read back with pdftotext -bbox."""
import unittest

from quenlap_e2e import RenderCase, pdf_pages, pdf_words
from test_render import template
from test_rich_views import prop_data


RECORD = {"pat_firstname": "Jos\u00e9", "pat_lastname": "N\u00fa\u00f1ez", "age": "45",
          "study_date": "2023-05-17", "usr_firstname": "Ana", "usr_lastname": "G\u00f3mez",
          "proc_desc": "RODILLA", "rep_euid": "RM-2026-004517", "pat_iuid": "HC-778812",
          "rep_modality": "MR"}


def page(name, content, more=""):
    return ('<TfrxReportPage Name="%s" PaperWidth="100" PaperHeight="150" PaperSize="256" '
            'LeftMargin="0" RightMargin="0" TopMargin="0" BottomMargin="0" %s>%s</TfrxReportPage>'
            % (name, more, content))


def report(*pages):
    return ('<?xml version="1.0" encoding="utf-8"?>\n<TfrxReport Version="6.9.12">'
            '<TfrxDataPage Name="Data"/>%s</TfrxReport>' % "".join(pages)).encode("utf-8")


def band(kind, name, top, text, more="", height=20, inner=""):
    return ('<Tfrx%s Name="%s" Top="%s" Height="%s" Width="378" %s><TfrxMemoView Name="%sText" '
            'Left="0" Top="0" Width="150" Height="%s" Text="%s"/>%s</Tfrx%s>'
            % (kind, name, top, height, more, name, height, text, inner, kind))


class BandsTest(RenderCase):
    RECORD = RECORD

    def pages(self, data):
        """Per page, the words as (text, xMin, yMin) in report units, top to bottom."""
        code, err = self.render(data, "out.pdf")
        self.assertEqual(code, 0, err)
        pages = pdf_pages(self.folder / "out.pdf")
        self.heights = [height for height, _ in pages]
        return [sorted((w[:3] for w in words), key=lambda w: w[2]) for _, words in pages]

    def test_bands_print_by_kind_and_link_not_by_file_order(self):
        # Written footers first: a header with a child before its data band, and a detail band
        # with its own header and footer under the master.
        data = report(page("Page1", "".join([
            band("Footer", "MasterFoot", 200, "MASTERFOOT"),
            band("Footer", "DetailFoot", 160, "DETAILFOOT"),
            band("DetailData", "Detail", 120, "DETAILROW", 'RowCount="1"'),
            band("Header", "DetailHead", 100, "DETAILHEAD"),
            band("MasterData", "Master", 60, "[FR1.&#34;FNAME&#34;]",
                 'DataSet="FR1" DataSetName="FR1"'),
            band("Child", "HeadChild", 30, "HEADCHILD"),
            band("Header", "MasterHead", 0, "MASTERHEAD", 'Child="HeadChild"'),
        ])))
        pages = self.pages(data)
        self.assertEqual(len(pages), 1)
        self.assertEqual([w[0] for w in pages[0]],
                         ["MASTERHEAD", "HEADCHILD", "Jos\u00e9", "DETAILHEAD", "DETAILROW",
                          "DETAILFOOT", "MASTERFOOT"])
        # Each band follows the one before: twenty units apart.
        tops = [w[2] for w in pages[0]]
        for before, after in zip(tops, tops[1:]):
            self.assertAlmostEqual(after - before, 20, delta=0.5)

    def test_aggregates_gather_the_rows_their_data_band_printed(self):
        # Rows 1 to 5, three to a page at most: the page footer sums each page's rows, the
        # footer and the summary all of them, and the record's age is gathered once.
        bands = "".join([
            band("PageFooter", "Foot", 300, "PAGE[SUM(Line#, Rows)]/[COUNT(Rows)]"),
            band("ReportSummary", "Summary", 200, "AVG[AVG(Line#,Rows)]MAX[MAX(Line#, Rows)]",
                 height=10),
            band("Footer", "Total", 100,
                 "SUM[SUM(Line#)]AGE[SUM(&#60;FR1.&#34;age&#34;&#62;,Ages)]", height=10),
            band("MasterData", "Rows", 50, "ROW[Line#]", 'RowCount="5"', height=10),
            band("MasterData", "Ages", 20, "AGES", 'DataSet="FR1" DataSetName="FR1"', height=10),
        ])
        data = report('<TfrxReportPage Name="Page1" PaperWidth="100" PaperHeight="15" '
                      'LeftMargin="0" RightMargin="0" TopMargin="0" BottomMargin="0">%s'
                      '</TfrxReportPage>' % bands)
        pages = self.pages(data)
        self.assertEqual([[w[0] for w in words] for words in pages],
                         [["AGES", "ROW1", "ROW2", "PAGE3/2"], ["ROW3", "ROW4", "ROW5", "PAGE12/3"],
                          ["SUM15AGE45", "AVG3MAX5", "PAGE0/0"]])

    def test_a_scripts_aggregate_gathers_for_the_band_that_calls_it(self):
        script = ("procedure TotalBefore(Sender: TfrxComponent);&#13;&#10;begin&#13;&#10;"
                  "  TotalText.Text := 'TOTAL' + FloatToStr(SUM(&#60;Line#&#62;, Rows)) + 'N' + "
                  "FloatToStr(COUNT(Rows))&#13;&#10;end;&#13;&#10;begin&#13;&#10;end.")
        data = ('<?xml version="1.0" encoding="utf-8"?>\n<TfrxReport Version="6.9.12" '
                'ScriptLanguage="PascalScript" ScriptText.Text="%s"><TfrxDataPage Name="Data"/>%s'
                '</TfrxReport>' % (script, page("Page1", "".join([
                    band("Footer", "Total", 100, "", 'OnBeforePrint="TotalBefore"'),
                    band("MasterData", "Rows", 50, "ROW[Line#]", 'RowCount="4"'),
                ])))).encode("utf-8")
        pages = self.pages(data)
        self.assertEqual([w[0] for w in pages[0]], ["ROW1", "ROW2", "ROW3", "ROW4", "TOTAL10N4"])

    def test_a_subreports_page_prints_from_its_box_down(self):
        # Four strips of ten in a box 25 high: its height cuts nothing, with or without
        # PrintOnParent, and the band grows to hold them.
        strips = band("MasterData", "Strip", 0, "STRIP[Line#]", 'RowCount="4"', height=10)
        for on_parent in (False, True):
            with self.subTest(print_on_parent=on_parent):
                sub = ('<TfrxSubreport Name="Sub" Left="200" Top="10" Width="150" Height="25" '
                       'Page="Page2" %s/>' % ('PrintOnParent="True"' if on_parent else ""))
                data = report(
                    page("Page1", band("MasterData", "Holder", 0, "FL [Page#]/[TotalPages#]",
                                       'RowCount="1"', height=40, inner=sub)
                         + band("MasterData", "After", 100, "AFTER", 'RowCount="1"')),
                    page("Page2", strips))
                pages = self.pages(data)
                self.assertEqual(len(pages), 1, "the subreport's page is not printed on its own")
                words = {w[0]: w[1:] for w in pages[0]}
                self.assertIn("1/1", words)
                found = sorted(w for w in words if w.startswith("STRIP"))
                self.assertEqual(found, ["STRIP%d" % (i + 1) for i in range(4)])
                for i, name in enumerate(found):
                    self.assertAlmostEqual(words[name][0], 200 + 2, delta=1)
                    self.assertAlmostEqual(words[name][1], 10 + 10 * i + 1, delta=2)
                self.assertAlmostEqual(words["AFTER"][1], 10 + 40 + 1, delta=2)

    def test_a_band_grows_to_hold_its_subreport(self):
        # A 40-unit title holding a box at (200, 5) that reaches to 85, over a band "AFTER";
        # the box's page prints strips of 20 units. 150 mm pages hold 567 units.
        def words_of(strips):
            sub = ('<TfrxSubreport Name="Sub" Left="200" Top="5" Width="150" Height="80" '
                   'Page="Page2"/>')
            data = report(
                page("Page1", band("ReportTitle", "Title", 0, "TITLE", height=40, inner=sub)
                     + band("MasterData", "After", 100, "AFTER", 'RowCount="1"')),
                page("Page2", band("MasterData", "Strip", 0, "STRIP[Line#]",
                                   'RowCount="%d"' % strips)))
            code, err = self.render(data, "out.pdf")
            self.assertEqual(code, 0, err)
            self.assertEqual(err, "")
            return [words for _, words in pdf_pages(self.folder / "out.pdf")]

        # (strips, how many the first page holds, where AFTER's page starts it)
        rows = [(3, 3, 5 + 60), (1, 1, 40), (40, 28, 12 * 20)]
        for strips, first, after in rows:
            with self.subTest(strips=strips):
                pages = words_of(strips)
                self.assertEqual(len(pages), 1 if strips == first else 2)
                found = [w for p in pages for w in p if w[0].startswith("STRIP")]
                self.assertEqual([w[0] for w in found],
                                 ["STRIP%d" % (i + 1) for i in range(strips)])
                on_first = [w for w in pages[0] if w[0].startswith("STRIP")]
                self.assertEqual(len(on_first), first)
                for w in found:
                    self.assertTrue(200 <= w[1] and w[3] <= 350, w)
                # One under the other: the first page's from the box's top, the rest from the
                # next page's top.
                for i, w in enumerate(on_first):
                    self.assertAlmostEqual(w[2], 5 + 20 * i + 1, delta=1.5, msg=w)
                for i, w in enumerate(found[first:]):
                    self.assertAlmostEqual(w[2], 20 * i + 1, delta=1.5, msg=w)
                last_page = pages[-1]
                after_word = next(w for w in last_page if w[0] == "AFTER")
                self.assertAlmostEqual(after_word[2], after + 1, delta=1.5)
                self.assertGreaterEqual(after_word[2], max(w[4] for w in last_page
                                                           if w[0].startswith("STRIP")))

    def test_an_endless_page_is_as_long_as_its_rows(self):
        for rows in (3, 80):
            with self.subTest(rows=rows):
                data = report(page("Page1", band("MasterData", "Row", 0, "ROW[Line#]",
                                                 'RowCount="%d"' % rows),
                                   'EndlessHeight="True"'))
                pages = self.pages(data)
                self.assertEqual(len(pages), 1)
                self.assertAlmostEqual(self.heights[0], 20 * rows, delta=0.5)
                self.assertEqual(pages[0][-1][0], "ROW%d" % rows)

    def test_a_page_may_go_on_where_the_previous_one_ended(self):
        for previous, expected in ((True, [["A1", "A2", "B1", "B2"]]),
                                   (False, [["A1", "A2"], ["B1", "B2"]])):
            with self.subTest(print_on_previous_page=previous):
                data = report(
                    page("Page1", band("MasterData", "A", 0, "A[Line#]", 'RowCount="2"')),
                    page("Page2", band("MasterData", "B", 0, "B[Line#]", 'RowCount="2"'),
                         'PrintOnPreviousPage="True"' if previous else ""))
                pages = self.pages(data)
                self.assertEqual([[w[0] for w in p] for p in pages], expected)
                self.assertAlmostEqual(pages[-1][-1][2] - pages[-1][0][2],
                                       20 * (len(expected[-1]) - 1), delta=0.5)

    def test_children_print_under_their_parents_on_every_page_the_parents_print(self):
        # 150 mm (567 units) pages of 20-unit bands: thirty rows take two pages.
        def content(head_more="", foot_more=""):
            return "".join([
                band("PageHeader", "Head", 0, "HEAD", 'Child="HeadChild" ' + head_more),
                band("Child", "HeadChild", 30, "HEADCHILD", 'Child="HeadGrandchild"'),
                band("Child", "HeadGrandchild", 60, "GRANDCHILD"),
                band("PageFooter", "Foot", 500, "FOOT", 'Child="FootChild" ' + foot_more),
                band("Child", "FootChild", 530, "FOOTCHILD"),
                band("ColumnHeader", "Columns", 90, "COLUMNS", 'Child="ColumnsChild"'),
                band("Child", "ColumnsChild", 95, "COLUMNSCHILD"),
                band("MasterData", "Rows", 100, "ROW[Line#]", 'RowCount="30"')])
        head = ["HEAD", "HEADCHILD", "GRANDCHILD"]
        columns = ["COLUMNS", "COLUMNSCHILD"]
        foot = ["FOOT", "FOOTCHILD"]
        rows = [("", "", [head + columns, head + columns], [foot, foot]),
                ('PrintOnFirstPage="False"', 'PrintOnLastPage="False"', [columns, head + columns],
                 [foot, []])]
        for head_more, foot_more, tops, bottoms in rows:
            with self.subTest(head=head_more, foot=foot_more):
                pages = self.pages(report(page("Page1", content(head_more, foot_more))))
                self.assertEqual(len(pages), 2)
                for words, top, bottom in zip(pages, tops, bottoms):
                    texts = [w[0] for w in words]
                    self.assertEqual(texts[:len(top)], top)
                    self.assertEqual(texts[len(texts) - len(bottom):], bottom)
                    # One band under the other, the footer's child at the page's foot, and the
                    # rows above the footer.
                    for i, w in enumerate(words[:len(top)]):
                        self.assertAlmostEqual(w[2], 20 * i, delta=1.5, msg=w)
                    for i, w in enumerate(reversed(words[len(words) - len(bottom):])):
                        self.assertAlmostEqual(w[2], self.heights[0] - 20 * (i + 1), delta=1.5)
                    last_row = max(w[2] for w in words if w[0].startswith("ROW"))
                    self.assertLessEqual(last_row + 20, self.heights[0] - 40 + 1.5)

    def test_objects_on_the_page_align_in_its_printable_area(self):
        # A 100 by 50 mm page with 5 mm margins: the printable area runs from 18.9 to 359.1
        # across and from 18.9 to 170.1 down (report units).
        left, right, bottom = 18.9, 359.1, 170.1
        memo = ('<TfrxMemoView Name="M" Left="10" Top="10" Width="60" Height="20" Align="%s" '
                'HAlign="haRight" VAlign="vaBottom" Text="NOTE"/>')
        rich = ('<TfrxRichView Name="R" Left="10" Top="10" Width="60" Height="20" Align="%s" '
                'PropData="%s"/>' % ("%s", prop_data(rb"{\rtf1\ansi \qr RICH\par}")))
        # (object, alignment, the word, where its right and bottom edges are, roughly)
        rows = [(memo, "baBottom", "NOTE", left + 10 + 60, bottom),
                (memo, "baClient", "NOTE", right, bottom),
                (rich, "baClient", "RICH", right, None)]
        for view, align, word, x, y in rows:
            with self.subTest(view=view[:14], align=align):
                code, err = self.render(template([view % align], margin=5), "out.pdf")
                self.assertEqual(code, 0, err)
                words = {w[0]: w[1:] for w in pdf_words(self.folder / "out.pdf")}
                self.assertIn(word, words)
                x_max, y_max = words[word][2], words[word][3]
                self.assertAlmostEqual(x_max, x - 2, delta=2)
                if y is not None:
                    self.assertLessEqual(y_max, y)
                    self.assertGreater(y_max, y - 8)

    def test_a_hidden_page_prints_nothing_and_counts_for_nothing(self):
        data = report(page("Page1", band("MasterData", "A", 0, "FIRST", 'RowCount="1"')),
                      page("Page2", band("MasterData", "B", 0, "HIDDEN", 'RowCount="1"'),
                           'Visible="False"'),
                      page("Page3", band("MasterData", "C", 0, "[Page#]/[TotalPages#]",
                                         'RowCount="1"')))
        code, err = self.render(data, "out.pdf")
        self.assertEqual(code, 0, err)
        self.assertEqual(err, "")
        self.assertEqual([[w[0] for w in words] for _, words in pdf_pages(self.folder / "out.pdf")],
                         [["FIRST"], ["2/2"]])

    def test_a_band_taller_than_its_page_prints_cut_and_says_so(self):
        # 150 mm pages hold 567 units; each band here is 700 tall.
        def tall(kind, name, text, more=""):
            return band(kind, name, 0, text, more, height=700)
        rows = [
            ([tall("ReportTitle", "Title", "TITLE")], [["TITLE"]], "Title"),
            ([band("MasterData", "Short", 0, "SHORT", 'RowCount="1"'),
              tall("MasterData", "Rows", "ROW[Line#]", 'RowCount="2"')],
             [["SHORT"], ["ROW1"], ["ROW2"]], "Rows"),
        ]
        for content, expected, name in rows:
            with self.subTest(band=name):
                code, err = self.render(report(page("Page1", "".join(content))), "out.pdf")
                self.assertEqual(code, 0, err)
                pages = pdf_pages(self.folder / "out.pdf")
                self.assertEqual([[w[0] for w in words] for _, words in pages], expected)
                self.assertIn('The band "%s" is taller than its page' % name, err)


if __name__ == "__main__":
    unittest.main()
