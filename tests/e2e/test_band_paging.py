"""Bands across page ends as quenlap-render prints them: headers printed again, bands kept
together or split, children of hidden bands, repeated texts and aggregates' flags, read back with
pdftotext -bbox."""
import unittest

from quenlap_e2e import RenderCase, pdf_pages
from test_bands import RECORD, band, page, report

# The pages of test_bands: 150 mm, 567 units of room; bands are 20 units tall unless told.
GROUP_ON_AGE = 'Condition="FR1.&#34;age&#34;"'


def memo(name, top, text, height=20):
    return ('<TfrxMemoView Name="%s" Left="200" Top="%s" Width="150" Height="%s" Text="%s"/>'
            % (name, top, height, text))


def script_report(script, content):
    text = "&#13;&#10;".join(script)
    return ('<?xml version="1.0" encoding="utf-8"?>\n<TfrxReport Version="6.9.12" '
            'ScriptLanguage="PascalScript" ScriptText.Text="%s"><TfrxDataPage Name="Data"/>%s'
            '</TfrxReport>' % (text, page("Page1", content))).encode("utf-8")


class BandPagingTest(RenderCase):
    RECORD = RECORD

    def pages(self, data):
        """Per page, the words as (text, yMin) in report units, top to bottom."""
        code, err = self.render(data, "out.pdf")
        self.assertEqual(code, 0, err)
        self.err = err
        return [sorted(((w[0], w[2]) for w in words), key=lambda w: w[1])
                for _, words in pdf_pages(self.folder / "out.pdf")]

    def texts(self, data):
        return [[w[0] for w in words] for words in self.pages(data)]

    def assertNotTold(self, name):
        self.assertNotIn(name, self.err)

    def test_headers_print_again_on_each_page_their_rows_go_on_to(self):
        # Forty rows under a page header, a header and a group: two pages.
        def content(more):
            return "".join([
                band("PageHeader", "Page", 0, "PAGEHEAD"),
                band("Header", "Head", 20, "HEAD", more),
                band("GroupHeader", "Group", 40, "GROUP", GROUP_ON_AGE + " " + more),
                band("MasterData", "Rows", 60, "ROW[Line#]", 'RowCount="40"'),
                band("GroupFooter", "GroupFoot", 80, "GROUPFOOT"),
                band("Footer", "Foot", 100, "FOOT")])
        for more, second in (('ReprintOnNewPage="True"', ["PAGEHEAD", "HEAD", "GROUP", "ROW26"]),
                             ("", ["PAGEHEAD", "ROW26"])):
            with self.subTest(more=more):
                pages = self.pages(report(page("Page1", content(more))))
                self.assertEqual(len(pages), 2)
                self.assertEqual([w[0] for w in pages[1][:len(second)]], second)
                # One under the other from the page's top, the rows going on under them.
                for i, w in enumerate(pages[1][:len(second)]):
                    self.assertAlmostEqual(w[1], 20 * i + 1, delta=1.5, msg=w)
                self.assertEqual([w[0] for w in pages[1][-3:]], ["ROW40", "GROUPFOOT", "FOOT"])
                words = [w[0] for p in pages for w in p]
                self.assertEqual([w for w in words if w.startswith("ROW")],
                                 ["ROW%d" % i for i in range(1, 41)])
                self.assertNotTold("ReprintOnNewPage")

    def test_kept_bands_move_to_the_next_page_together(self):
        # A first band leaves room for a given number of 20-unit bands on the first page; the
        # band that does not fit takes along what it is kept with.
        def title(room):
            return band("MasterData", "Title", 0, "TITLE", 'RowCount="1"', height=567 - room)
        rows = [
            # A group of header, row and footer, one per row, in 3 bands' room per group.
            ("KeepTogether on a group",
             lambda keep: title(100) + "".join([
                 band("GroupHeader", "Group", 20, "GH[Line#]",
                      'Condition="Line#" ' + keep.replace("X", "KeepTogether")),
                 band("MasterData", "Rows", 40, "ROW[Line#]", 'RowCount="2"'),
                 band("GroupFooter", "GroupFoot", 60, "GF")]),
             [["TITLE", "GH1", "ROW1", "GF"], ["GH2", "ROW2", "GF"]],
             [["TITLE", "GH1", "ROW1", "GF", "GH2"], ["ROW2", "GF"]]),
            ("KeepHeader", lambda keep: title(30) + "".join([
                band("Header", "Head", 20, "HEAD"),
                band("MasterData", "Rows", 40, "ROW[Line#]",
                     'RowCount="2" ' + keep.replace("X", "KeepHeader"))]),
             [["TITLE"], ["HEAD", "ROW1", "ROW2"]], [["TITLE", "HEAD"], ["ROW1", "ROW2"]]),
            ("KeepFooter", lambda keep: title(50) + "".join([
                band("MasterData", "Rows", 40, "ROW[Line#]",
                     'RowCount="2" ' + keep.replace("X", "KeepFooter")),
                band("Footer", "Foot", 60, "FOOT")]),
             [["TITLE", "ROW1"], ["ROW2", "FOOT"]], [["TITLE", "ROW1", "ROW2"], ["FOOT"]]),
            ("KeepChild", lambda keep: title(30) + "".join([
                band("MasterData", "Rows", 40, "ROW[Line#]",
                     'RowCount="1" Child="More" ' + keep.replace("X", "KeepChild")),
                band("Child", "More", 60, "CHILD")]),
             [["TITLE"], ["ROW1", "CHILD"]], [["TITLE", "ROW1"], ["CHILD"]]),
            ("KeepTogether on a data band", lambda keep: title(30) + "".join([
                band("MasterData", "Rows", 40, "ROW[Line#]",
                     'RowCount="1" ' + keep.replace("X", "KeepTogether")),
                band("DetailData", "Details", 60, "DETAIL", 'RowCount="1"')]),
             [["TITLE"], ["ROW1", "DETAIL"]], [["TITLE", "ROW1"], ["DETAIL"]]),
        ]
        for name, content, kept, loose in rows:
            for keep, expected in (('X="True"', kept), ("", loose)):
                with self.subTest(name, keep=bool(keep)):
                    pages = self.pages(report(page("Page1", content(keep))))
                    self.assertEqual([[w[0] for w in p] for p in pages], expected)
                    # What moved starts at the next page's top, one band under the other.
                    for i, w in enumerate(pages[1]):
                        self.assertAlmostEqual(w[1], 20 * i + 1, delta=1.5, msg=w)
                    self.assertNotTold(name.split()[0])

    def test_a_band_allowed_to_split_goes_on_on_the_next_page(self):
        # A 100-unit band with texts at its top and bottom after a band that leaves 67 units:
        # split, the band goes on where the page ended, its bottom text 13 units down.
        tall = ('<TfrxMasterData Name="Rows" Top="20" Height="100" Width="378" RowCount="1" %s>'
                + memo("High", 0, "TOP") + memo("Low", 80, "BOTTOM") + "</TfrxMasterData>")
        for more, expected in (('AllowSplit="True"', [[("TITLE", 1), ("TOP", 501)],
                                                      [("BOTTOM", 14)]]),
                               ("", [[("TITLE", 1)], [("TOP", 1), ("BOTTOM", 81)]])):
            with self.subTest(more=more):
                data = report(page("Page1", band("MasterData", "Title", 0, "TITLE", 'RowCount="1"', height=500) +
                                   tall % more))
                pages = self.pages(data)
                self.assertEqual([[w[0] for w in p] for p in pages],
                                 [[w[0] for w in p] for p in expected])
                for got, want in zip(pages, expected):
                    for (_, y), (_, wanted) in zip(got, want):
                        self.assertAlmostEqual(y, wanted, delta=1.5)
                self.assertNotTold("AllowSplit")

    def test_the_child_of_a_hidden_band_prints_when_it_says_so(self):
        for more, expected in (('PrintChildIfInvisible="True"', ["CHILD", "ROW1"]), ("", ["ROW1"])):
            with self.subTest(more=more):
                data = report(page("Page1", "".join([
                    band("ReportTitle", "Title", 0, "TITLE", 'Visible="False" Child="More" ' + more),
                    band("Child", "More", 20, "CHILD"),
                    band("MasterData", "Rows", 40, "ROW[Line#]", 'RowCount="1"')])))
                pages = self.pages(data)
                self.assertEqual([[w[0] for w in p] for p in pages], [expected])
                self.assertAlmostEqual(pages[0][0][1], 1, delta=1.5)
                self.assertNotTold("PrintChildIfInvisible")

    def test_a_hidden_band_hides_its_children_at_every_depth(self):
        # A page header with a child that has a child, and a row under them, 20 units each.
        def content(head="", first="", second=""):
            return "".join([
                band("PageHeader", "Head", 0, "HEAD", 'Child="ChildA" ' + head),
                band("Child", "ChildA", 20, "CHILDA", 'Child="ChildB" ' + first),
                band("Child", "ChildB", 40, "CHILDB", second),
                band("MasterData", "Rows", 60, "ROW[Line#]", 'RowCount="1"')])

        def hide(name):
            return ["procedure Hide(Sender: TfrxComponent);", "begin",
                    "  %s.Visible := False;" % name, "end;", "begin", "end."]
        hidden = 'Visible="False"'
        rows = [
            ("all shown", None, content(), ["HEAD", "CHILDA", "CHILDB", "ROW1"]),
            ("the first child hidden", None, content(first=hidden), ["HEAD", "ROW1"]),
            ("the last child hidden", None, content(second=hidden), ["HEAD", "CHILDA", "ROW1"]),
            ("the first child hidden, printing its child",
             None, content(first=hidden + ' PrintChildIfInvisible="True"'),
             ["HEAD", "CHILDB", "ROW1"]),
            ("the header's handler hides the first child", hide("ChildA"),
             content(head='OnBeforePrint="Hide"'), ["HEAD", "ROW1"]),
            ("the first child's handler hides it", hide("ChildA"),
             content(first='OnBeforePrint="Hide"'), ["HEAD", "ROW1"]),
            ("the header hidden", None, content(head=hidden), ["ROW1"]),
            ("the header's handler hides it", hide("Head"),
             content(head='OnBeforePrint="Hide"'), ["ROW1"]),
        ]
        for reason, script, body, expected in rows:
            with self.subTest(reason):
                data = script_report(script, body) if script else report(page("Page1", body))
                pages = self.pages(data)
                self.assertEqual([[w[0] for w in p] for p in pages], [expected])
                # One under the other from the page's top: a hidden band leaves no gap.
                for i, (_, y) in enumerate(pages[0]):
                    self.assertAlmostEqual(y, 20 * i + 1, delta=1.5)
                self.assertEqual(self.err, "")

    def test_a_repeated_text_prints_once_per_page_and_group(self):
        # The record's age is the same in every row; forty rows take two pages.
        def content(more, group=""):
            rows = band("MasterData", "Rows", 40, "ROW[Line#]", 'RowCount="40"',
                        inner=memo("Age", 0, "AGE[FR1.&#34;age&#34;]").replace(
                            "/>", " %s/>" % more))
            return rows + group
        cases = [('SuppressRepeated="True"', "", [1, 1]),
                 ("", "", [28, 12]),
                 # A group per row: each starts showing its values again.
                 ('SuppressRepeated="True"',
                  band("GroupHeader", "Group", 20, "", 'Condition="Line#"', height=0), [28, 12])]
        for more, group, counts in cases:
            with self.subTest(more=more, group=bool(group)):
                pages = self.pages(report(page("Page1", content(more, group))))
                self.assertEqual([sum(w[0] == "AGE45" for w in p) for p in pages], counts)
                # Where it prints, beside the page's first row.
                first_row = next(w for w in pages[1] if w[0].startswith("ROW"))
                first_age = next(w for w in pages[1] if w[0] == "AGE45")
                self.assertAlmostEqual(first_age[1], first_row[1], delta=0.5)
                self.assertNotTold("SuppressRepeated")

    def test_aggregate_flags_count_hidden_rows_and_run_on(self):
        # Rows 1 to 5, three to a 15 mm page above its footer, and four rows of a hidden band.
        def content(flags):
            return "".join([
                band("PageFooter", "Foot", 300, "PAGE[SUM(Line#,Rows%s)]" % flags),
                band("ReportSummary", "Summary", 200,
                     "HIDDEN[COUNT(Hidden%s)]" % flags, height=10),
                band("MasterData", "Rows", 50, "ROW[Line#]", 'RowCount="5"', height=10),
                band("MasterData", "Hidden", 20, "NEVER", 'RowCount="4" Visible="False"',
                     height=10)])
        cases = [("", ["PAGE6", "PAGE9"], "HIDDEN0"),
                 (",0", ["PAGE6", "PAGE9"], "HIDDEN0"),
                 (",2", ["PAGE6", "PAGE15"], "HIDDEN0"),
                 (",1", ["PAGE6", "PAGE9"], "HIDDEN4"),
                 (",3", ["PAGE6", "PAGE15"], "HIDDEN4")]
        for flags, feet, hidden in cases:
            with self.subTest(flags=flags):
                data = report('<TfrxReportPage Name="Page1" PaperWidth="100" PaperHeight="15" '
                              'LeftMargin="0" RightMargin="0" TopMargin="0" BottomMargin="0">%s'
                              '</TfrxReportPage>' % content(flags))
                words = self.texts(data)
                self.assertEqual([p[-1] for p in words], feet)
                self.assertIn(hidden, words[-1])
                self.assertNotIn("NEVER", sum(words, []))
                self.assertNotTold("flags argument")

    def test_after_calc_height_runs_between_laying_a_band_out_and_placing_it(self):
        script = ["procedure Measured(Sender: TfrxComponent);", "begin",
                  "  LaterText.Text := 'MEASURED' + IntToStr(Line);", "  Line := Line + 1",
                  "end;", "var Line: Integer;", "begin", "  Line := 1", "end."]
        for more, expected in (('OnAfterCalcHeight="Measured"', ["ROW1", "ROW2", "MEASURED2"]),
                               ("", ["ROW1", "ROW2", "LATER"])):
            with self.subTest(more=more):
                data = script_report(script, "".join([
                    band("MasterData", "Rows", 0, "ROW[Line#]", 'RowCount="2" ' + more),
                    band("ReportSummary", "Later", 100, "LATER")]))
                self.assertEqual(self.texts(data), [expected])
                self.assertNotTold("OnAfterCalcHeight")


    def test_page_numbers_start_again_where_a_group_says_so(self):
        # Two groups of a master row with thirty details each: the second group's header lands
        # on the second page, which is then its first (nothing starts a group on a new page).
        def content(more):
            return "".join([
                band("PageFooter", "Foot", 500, "P[Page#]/[TotalPages#]"),
                band("GroupHeader", "Group", 0, "GROUP[Line#]", 'Condition="Line#" ' + more),
                band("MasterData", "Master", 20, "MASTER", 'RowCount="2"'),
                band("DetailData", "Details", 40, "D[Line#]", 'RowCount="30"')])
        for more, feet in (('ResetPageNumbers="True"', ["P1/1", "P1/2", "P2/2"]),
                           ("", ["P1/3", "P2/3", "P3/3"])):
            with self.subTest(more=more):
                pages = self.texts(report(page("Page1", content(more))))
                self.assertEqual([p[-1] for p in pages], feet)
                self.assertEqual([p.count("GROUP2") for p in pages], [0, 1, 0])
                self.assertNotTold("ResetPageNumbers")

    def test_a_subreport_moves_down_with_the_texts_above_it_that_grow(self):
        # A text of twelve lines in a 20-unit box over a subreport at 30 of a stretched band.
        words = "&#13;&#10;".join("L%d" % i for i in range(1, 13))
        grow = ('<TfrxMemoView Name="Grow" Left="0" Top="0" Width="150" Height="20" '
                'StretchMode="smActualHeight" Text="%s"/>' % words)
        for mode, moves in (("", True), ('ShiftMode="smAlways"', True),
                            ('ShiftMode="smWhenOverlapped"', True),
                            ('ShiftMode="smDontShift"', False)):
            with self.subTest(mode=mode):
                sub = ('<TfrxSubreport Name="Sub" Left="200" Top="30" Width="150" Height="30" '
                       'Page="Page2" PrintOnParent="True" %s/>' % mode)
                data = report(
                    page("Page1", '<TfrxMasterData Name="Holder" Top="0" Height="60" Width="378" '
                         'RowCount="1" Stretched="True">%s%s</TfrxMasterData>' % (grow, sub)),
                    page("Page2", band("MasterData", "Inside", 0, "SUB", 'RowCount="1"')))
                found = dict(self.pages(data)[0])
                last = found["L12"]
                if moves:
                    # As far down as the text grew: its box's bottom went from 20 to past L12.
                    self.assertGreater(found["SUB"], last)
                    self.assertLess(found["SUB"], last + 30)
                else:
                    self.assertAlmostEqual(found["SUB"], 31, delta=1.5)
                self.assertNotTold("ShiftMode")


    def test_a_text_that_does_not_fit_goes_on_in_the_text_it_flows_to(self):
        # Thirty words in a box of one line, flowing to a tall box beside it.
        words = ["W%d" % i for i in range(1, 31)]
        first = ('<TfrxMemoView Name="First" Left="0" Top="0" Width="150" Height="20" '
                 'Text="%s" %s/>')
        more = '<TfrxMemoView Name="More" Left="200" Top="0" Width="150" Height="300" Text=""/>'
        for flow in (True, False):
            with self.subTest(flow=flow):
                content = ('<TfrxMasterData Name="Rows" Top="0" Height="300" Width="378" '
                           'RowCount="1">%s%s</TfrxMasterData>'
                           % (first % (" ".join(words), 'FlowTo="More"' if flow else ""), more))
                code, err = self.render(report(page("Page1", content)), "out.pdf")
                self.assertEqual(code, 0, err)
                found = sorted((w for _, p in pdf_pages(self.folder / "out.pdf") for w in p),
                               key=lambda w: (round(w[2]), w[1]))
                left = [w[0] for w in found if w[1] < 190]
                right = [w[0] for w in found if w[1] >= 190]
                if flow:
                    # Each word once, the first box's words first, the rest in order beside it.
                    self.assertTrue(left and right)
                    self.assertEqual(left + right, words)
                    self.assertNotIn("FlowTo", err)
                else:
                    self.assertEqual(right, [])
                    self.assertLess(len(left), len(words))


if __name__ == "__main__":
    unittest.main()
