"""Highlights, arrows, check boxes, shadows and text spacing as quenlap-render draws them, read
back with pdftotext and from the PNG's own pixels."""
import struct
import unittest

from quenlap_e2e import RenderCase, pdf_words, read_png, write_png
from test_render import RECORD, UNIT_PT, memo, template

GREY = (226, 226, 226)  # 14869218


def band(objects, rows=4, height=20):
    return ('<TfrxMasterData Name="D" Left="0" Top="0" Width="378" Height="%s" RowCount="%s">%s'
            '</TfrxMasterData>' % (height, rows, "".join(objects)))


class MarksTest(RenderCase):
    RECORD = RECORD

    def png(self, data, dpi=96):
        code, err = self.render(data, "out.png", "--dpi", str(dpi))
        self.assertEqual(code, 0, err)
        return read_png(self.folder / "out.png")[2]

    def words(self, data):
        """(text, xMin, yMin, xMax, yMax) of each word of page 1 in report units, and stderr."""
        code, err = self.render(data, "out.pdf")
        self.assertEqual(code, 0, err)
        return pdf_words(self.folder / "out.pdf"), err

    def test_highlight_fills_every_other_row(self):
        zebra = ('Highlight.Condition="&#60;Line&#62; mod 2 = 0" Highlight.ApplyFont="False" '
                 'Highlight.Fill.BackColor="14869218" Highlight.Font.Color="255"')
        px = self.png(template([band([memo("M", "[Line]", 0, 0, 100, 20, zebra)])], 40, 30))
        # Rows 1 to 4 lie at 0, 20, 40, 60; the text sits at the left, the fill shows at x 90.
        self.assertEqual([px[y][90] for y in (10, 30, 50, 70)],
                         [(255, 255, 255), GREY, (255, 255, 255), GREY])

    def test_highlight_tests_the_objects_value(self):
        # AGE is 45; the red font applies only where the condition holds.
        rows = [("&#60;Value&#62; &#62; 40", True), ("&#60;Value&#62; &lt; 40", False),
                ("IIF(&#60;Value&#62; = 45, True, False)", True),
                ("&#60;FR1.&#34;AGE&#34;&#62; = 44", False), ("Value = 45", True)]
        for condition, red in rows:
            with self.subTest(condition=condition):
                more = 'Highlight.Condition="%s" Highlight.ApplyFill="False"' % condition
                px = self.png(template([memo("M", "[FR1.&#34;AGE&#34;]", 0, 0, 100, 20, more,
                                             size=-20, style=1)], 40, 10))
                ink = [p for row in px[0:20] for p in row[0:60] if p != (255, 255, 255)]
                self.assertTrue(ink, "the age prints")
                self.assertEqual(any(r > 200 and g < 60 and b < 60 for r, g, b in ink), red)
                self.assertEqual(any(r < 60 and g < 60 and b < 60 for r, g, b in ink), not red)

    def test_highlight_items_hide_and_frame(self):
        items = ('<Highlights><item Condition="&#60;Value&#62; = &#39;HC-778812&#39;" '
                 'Visible="False"/></Highlights>')
        shown = ('<Highlights><item Condition="True" ApplyFont="False" ApplyFill="False" '
                 'ApplyFrame="True" Frame.Typ="15" Frame.Color="16711680" Frame.Width="2"/>'
                 '</Highlights>')
        data = template([
            '<TfrxMemoView Name="H" Left="0" Top="0" Width="150" Height="20" '
            'Text="[FR1.&#34;MEDRECNO&#34;]">%s</TfrxMemoView>' % items,
            '<TfrxMemoView Name="S" Left="0" Top="40" Width="150" Height="20" '
            'Text="[FR1.&#34;AGE&#34;]">%s</TfrxMemoView>' % shown])
        words, err = self.words(data)
        self.assertEqual([w[0] for w in words], ["45"])
        self.assertNotIn("Highlight", err, "highlights are read, not reported as unsupported")
        px = self.png(data)
        self.assertEqual(px[40][75], (0, 0, 255), "the highlight's blue frame")

    def test_a_condition_that_does_not_compile_is_a_problem(self):
        data = template([memo("M", "[FR1.&#34;AGE&#34;]", 0, 0, 100, 20,
                              'Highlight.Condition="&#60;Value&#62; &#62;"')])
        words, err = self.words(data)
        self.assertEqual([w[0] for w in words], ["45"], "the object still prints, unchanged")
        self.assertIn('The expression "<Value> >" of "M" does not compile', err)


    def test_line_arrows(self):
        # A line from x 20 to 180 at y 50. A head 20 long and 5 to each side: 10 units back from
        # a tip its strokes are 2.5 off the line, 14 back 3.5.
        def line(more):
            return self.png(template([
                '<TfrxLineView Name="L" Left="20" Top="50" Width="160" Height="0" Frame.Typ="4" '
                'Frame.Color="0" %s/>' % more], 60, 30))

        def ink(px, x, ys):
            return any(px[y][x][0] < 160 for y in ys)
        plain = line("")
        self.assertTrue(ink(plain, 100, [49, 50]), "the line itself")
        for x in (30, 170):
            self.assertFalse(ink(plain, x, range(40, 49)), "no head without arrows")
        end = line('ArrowEnd="True"')
        self.assertTrue(ink(end, 170, [47, 48]) and ink(end, 170, [52, 53]), "head at the end")
        self.assertFalse(ink(end, 30, range(40, 49)), "none at the start")
        self.assertFalse(ink(end, 166, [48]) or ink(end, 166, [52]), "an open head is two strokes")
        both = line('ArrowStart="True" ArrowEnd="True" ArrowSolid="True"')
        for x in (34, 166):
            self.assertTrue(ink(both, x, [48]) and ink(both, x, [52]), "solid heads at %s" % x)
        wide = line('ArrowEnd="True" ArrowWidth="12" ArrowLength="10"')
        self.assertTrue(ink(wide, 172, [40, 41]), "a wider, shorter head")


    def test_check_boxes(self):
        # A 40-unit box at (10, 10): a cross runs through its middle and near its corners, a plus
        # through its middle and the middles of its edges, a tick through neither.
        probes = {"middle": (30, 30), "corner": (20, 20), "edge": (30, 18), "tick": (26, 43)}
        marks = {"csCross": {"middle", "corner"}, "csPlus": {"middle", "edge"},
                 "csCheck": {"tick"}, "csLineCross": {"middle", "corner"}}
        rows = [('CheckStyle="%s"' % style, inked) for style, inked in marks.items()] + [
            ('Checked="False"', set()),
            ('Checked="False" UncheckStyle="usMinus"', {"middle"}),
            ('Checked="False" Expression="&#60;FR1.&#34;AGE&#34;&#62; = &#39;45&#39;"',
             {"middle", "corner"}),
            ('Expression="&#60;FR1.&#34;AGE&#34;&#62; = &#39;44&#39;"', set()),
            ('Checked="False" DataSetName="FR1" DataField="AGE"', {"middle", "corner"}),
        ]
        for more, inked in rows:
            with self.subTest(more=more):
                px = self.png(template([
                    '<TfrxCheckBoxView Name="C" Left="10" Top="10" Width="40" Height="40" '
                    'CheckColor="255" %s/>' % more], 30, 30))
                red = {name for name, (x, y) in probes.items()
                       if px[y][x][0] > 200 and px[y][x][1] < 100}
                self.assertEqual(red, inked)


    def test_drop_shadow_runs_along_the_right_and_bottom_inside_the_box(self):
        frame = 'Frame.Typ="15" Fill.BackColor="16777215"'
        shadow = frame + ' Frame.DropShadow="True" Frame.ShadowWidth="6" Frame.ShadowColor="255"'
        plain = self.png(template([memo("M", "", 10, 10, 100, 40, frame)], 40, 20))
        px = self.png(template([memo("M", "", 10, 10, 100, 40, shadow)], 40, 20))
        red = (255, 0, 0)
        self.assertEqual(plain[40][107], (255, 255, 255))
        self.assertEqual([px[40][107], px[47][60], px[47][107]], [red] * 3, "right, bottom, corner")
        self.assertEqual([px[12][107], px[47][12]], [(255, 255, 255)] * 2,
                         "the shadow starts its width in from the box's corners")
        # A 1-unit frame line on a whole unit covers half of the pixels on both sides.
        self.assertLess(min(px[30][103][0], px[30][104][0]), 140,
                        "the frame's right edge moves in by the shadow")
        self.assertLess(min(plain[30][109][0], plain[30][110][0]), 140)
        self.assertEqual(px[30][109], red)


    def ink_columns(self, px, rows):
        xs = [x for y in rows for x, (r, g, b) in enumerate(px[y]) if r < 128]
        return min(xs), max(xs)

    def test_char_spacing_widens_the_text(self):
        spans = []
        for more in ("", 'CharSpacing="5"'):
            px = self.png(template([memo("M", "HHHH", 10, 10, 150, 20, more)], 50, 15))
            spans.append(self.ink_columns(px, range(10, 30)))
        self.assertAlmostEqual(spans[1][0], spans[0][0], delta=1, msg="starts where it did")
        # Three gaps between four letters, 5 units each.
        self.assertAlmostEqual(spans[1][1] - spans[0][1], 15, delta=2)

    def test_paragraph_gap_indents_each_paragraphs_first_line(self):
        text = "one two three four five six&#13;&#10;seven"
        words, _ = self.words(template([memo("M", text, 0, 0, 90, 100, 'ParagraphGap="20"')]))
        first = {}
        for word in words:
            first.setdefault(round(word[2]), word)
        starts = [(w[0], round(w[1])) for _, w in sorted(first.items())]
        self.assertGreaterEqual(len(starts), 3, starts)
        self.assertEqual(starts[0], ("one", 22))
        self.assertEqual(starts[1][1], 2, "a wrapped line is not indented")
        self.assertEqual(starts[-1], ("seven", 22))

    def test_word_break_fills_lines_with_parts_of_words(self):
        # "AAAA " leaves room for six of the eight B's on the first line.
        for more, split in (("", False), ('WordBreak="True"', True)):
            with self.subTest(more=more):
                words, _ = self.words(template([memo("M", "AAAA BBBBBBBB", 0, 0, 100, 60, more)]))
                self.assertEqual("".join(w[0] for w in words), "AAAABBBBBBBB")
                top = words[0][2]
                on_first = [w[0] for w in words if abs(w[2] - top) < 1]
                self.assertEqual(len(on_first) > 1, split, words)
                if split:
                    self.assertTrue(on_first[1].startswith("BBBB") and on_first[1] != "BBBBBBBB")


    def test_rotated_auto_width_grows_along_the_text(self):
        # A 20 by 20 box at (60, 60) holding "ANA RUIZ", some 60 units long, in a 226-unit page.
        def ink(rotation, align="haLeft"):
            more = 'AutoWidth="True" Rotation="%s" HAlign="%s"' % (rotation, align)
            px = self.png(template([memo("M", "ANA RUIZ", 60, 60, 20, 20, more)], 60, 60))
            dark = [(x, y) for y, row in enumerate(px) for x, (r, g, b) in enumerate(row)
                    if r < 128]
            return (min(x for x, _ in dark), min(y for _, y in dark),
                    max(x for x, _ in dark), max(y for _, y in dark))
        left, _, right, _ = ink(0)
        length = right - left
        self.assertGreater(length, 50, "the text is longer than its box")
        # (rotation, alignment, the ink's extent along the text, where it is pinned)
        rows = [(90, "haLeft", 1, 3, 80), (90, "haRight", 1, 1, 60),
                (270, "haLeft", 1, 1, 60), (270, "haRight", 1, 3, 80),
                (180, "haLeft", 0, 2, 80), (180, "haRight", 0, 0, 60),
                (90, "haCenter", 1, None, 70)]
        for rotation, align, axis, pinned, at in rows:
            with self.subTest(rotation=rotation, align=align):
                box = ink(rotation, align)
                self.assertAlmostEqual(box[axis + 2] - box[axis], length, delta=3)
                if pinned is None:
                    self.assertAlmostEqual((box[axis] + box[axis + 2]) / 2, at, delta=3)
                else:
                    self.assertAlmostEqual(box[pinned], at, delta=5)

    def test_cross_platform_designer_colours_and_pictures(self):
        # -65536 is 0xFFFF0000, opaque red; -16776961 0xFF0000FF, blue; -16744448 0xFF008000,
        # green; 0 has no alpha: no colour at all. Its pictures are a stream 03 "PNG", 0A
        # (binary), a 32-bit little-endian count and the PNG, here an orange one.
        png = write_png(self.folder / "orange.png", 8, 8, (255, 128, 0))
        picture = (b"\x03PNG\x0a" + struct.pack("<I", len(png)) + png).hex().upper()
        objects = [
            '<TfrxMemoView Name="T" Left="0" Top="0" Width="90" Height="30" Font.Name="Arial" '
            'Font.Height="-24" Font.Style="1" Font.Color="-65536" Font.Charset="1" '
            'ParentFont="False" Text="HHH"/>',
            '<TfrxShapeView Name="S" Left="100" Top="0" Width="60" Height="40" '
            'Fill.BackColor="-16776961" Frame.Color="0" Frame.Width="4"/>',
            '<TfrxMemoView Name="F" Left="180" Top="0" Width="60" Height="40" Frame.Typ="15" '
            'Frame.Color="-16744448" Frame.Width="4" Fill.BackColor="0" Text=""/>',
            '<TfrxPictureView Name="P" Left="260" Top="0" Width="40" Height="40" '
            'Picture.PropData="%s"/>' % picture,
        ]
        # The flag as each designer writes it, before or after the report's other attributes.
        roots = ['<TfrxReport Version="6.9.12" IsFMXReport="True">',
                 '<TfrxReport ReportOptions.IsFMXReport="True" Version="6.9.12">',
                 '<TfrxReport Version="6.9.12" ReportOptions.Author="A" '
                 'ReportOptions.IsFMXReport="True">']
        for root in roots:
            with self.subTest(root=root):
                data = template(objects, 90, 15).replace(b'<TfrxReport Version="6.9.12">',
                                                         root.encode())
                code, err = self.render(data, "out.png", "--dpi", "96")
                self.assertEqual(code, 0, err)
                self.assertNotIn("IsFMXReport", err)
                px = read_png(self.folder / "out.png")[2]
                ink = [p for row in px[0:30] for p in row[0:90] if min(p) < 128]
                self.assertTrue(ink and all(r > 200 for r, g, b in ink), "red text")
                self.assertIn((255, 0, 0), ink)
                self.assertEqual([px[20][130], px[0][130], px[20][100]], [(0, 0, 255)] * 3,
                                 "a blue shape without an outline")
                self.assertEqual(px[20][180], (0, 128, 0), "a green frame")
                self.assertEqual(px[20][210], (255, 255, 255), "no fill")
                self.assertEqual([px[y][x] for x, y in ((262, 2), (280, 20), (296, 36))],
                                 [(255, 128, 0)] * 3, "the picture over its box")


if __name__ == "__main__":
    unittest.main()
