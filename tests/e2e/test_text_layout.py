"""How texts fill their boxes as quenlap-render draws them: lines kept whole, tags, slanted and
ruled texts, read back with pdftotext and from the PNG's own pixels."""
import unittest

from quenlap_e2e import RenderCase, pdf_words, read_png
from test_render import RECORD, memo, template
from test_rich_views import HEAD, rich


class TextLayoutTest(RenderCase):
    RECORD = RECORD

    def words(self, data):
        """(text, xMin, yMin, xMax, yMax) of each word of page 1 in report units, and stderr."""
        code, err = self.render(data, "out.pdf")
        self.assertEqual(code, 0, err)
        return pdf_words(self.folder / "out.pdf"), err

    def png(self, data, dpi=96):
        code, err = self.render(data, "out.png", "--dpi", str(dpi))
        self.assertEqual(code, 0, err)
        return read_png(self.folder / "out.png")[2]

    def test_a_caption_a_little_wider_than_its_box_stays_on_one_line(self):
        # Boxes sized in the designer, whose whole-pixel glyph widths make these a few per cent
        # narrower than they measure here: each is 2 to 4 % wider than the inside of its box
        # (the box less 2 units each side). One line high: a second line would not show.
        rows = [
            # (text, font, size, style, box width, more)
            ("Vencimento", "Arial", -13, 0, 70, ""),           # 67.9 in 66
            ("Vencimento", "Arial", -13, 0, 70, 'WordBreak="True"'),
            ("Tamanho", "Arial", -13, 1, 59.2, ""),            # 56.8 in 55.2
            ("Entrega", "Arial", -11, 0, 41.5, ""),            # 38.5 in 37.5
            ("Emiss\u00e3o:", "Arial", -13, 0, 56, ""),        # 53.5 in 52
            ("Tam.:", "Arial", -13, 1, 36.8, ""),              # 33.7 in 32.8
            ("20", "Arial", -13, 0, 18, 'HAlign="haRight"'),   # 14.5 in 14
            ("Peso L\u00edq:", "Arial", -15, 1, 70.2, ""),     # 67.5 in 66.2, two words
            ("Peso L\u00edq:", "Arial", -15, 1, 70.2, 'HAlign="haCenter"'),
            ("Vencimento", "Arial", -13, 0, 66, 'GapX="0"'),   # runs 2 past the box, clipped
        ]
        for text, font, size, style, width, more in rows:
            with self.subTest(text=text, more=more):
                left = 20
                words, _ = self.words(template([memo("M", text, left, 10, width, 18, more, font,
                                                     size, style)]))
                self.assertEqual(" ".join(w[0] for w in words), text, "split or cut")
                self.assertAlmostEqual(words[0][2], words[-1][2], delta=0.5, msg="one line")
                if "GapX" not in more:
                    self.assertGreaterEqual(words[0][1], left - 0.5, "inside the box")
                    self.assertLessEqual(words[-1][3], left + width + 0.5, "inside the box")

    def test_a_line_kept_whole_never_runs_past_its_box(self):
        # Each is 1 to 5 % wider than its box's inside and wider than the whole box: breaking at
        # its last space is the only way to lose no character at the box's edges. Two lines high.
        rows = [
            # (text, font, size, box width, more)
            ("DEBE CONSERVAR Y  PRESENTAR ESTE RESULTADO AL MOMENTO DE UN PR\u00d3XIMO ESTUDIO",
             "Calibri", -13, 332.599, 'HAlign="haCenter" VAlign="vaCenter"'),
            ("HHHHHHHHHH HHH", "Arial", -20, 190, ""),
            ("HHHHHHHHHH HHH", "Arial", -20, 190, 'HAlign="haRight"'),
            ("HHHHHHHHHH HHH", "Arial", -20, 190, 'HAlign="haCenter"'),
        ]
        for text, font, size, width, more in rows:
            with self.subTest(text=text, more=more):
                left = 20
                words, _ = self.words(template([memo("M", text, left, 10, width, 50, more, font,
                                                     size)], 100, 30))
                self.assertEqual(" ".join(w[0] for w in words), " ".join(text.split()))
                for word in words:
                    self.assertGreaterEqual(word[1], left - 0.5, word)
                    self.assertLessEqual(word[3], left + width + 0.5, word)
                self.assertGreater(words[-1][2], words[0][4] - 1, "the last word on a line below")

    def test_vertical_alignment_holds_when_the_lines_overflow(self):
        # Three lines of 14.9 units, 2 apart, in a box one line high (16 inside): the top line
        # shows at the top, the middle one centred, the last one at the foot; none other shows.
        top, height = 10, 18
        rows = [("", "ONE"), ('VAlign="vaCenter"', "TWO"), ('VAlign="vaBottom"', "THREE")]
        for more, shown in rows:
            with self.subTest(more=more):
                data = template([memo("M", "ONE&#13;&#10;TWO&#13;&#10;THREE", 20, top, 150,
                                      height, more)], 60, 20)
                words, _ = self.words(data)
                self.assertEqual([w[0] for w in words], [shown])
                px = self.png(data, 192)
                ink = [y / 2 for y, row in enumerate(px) if any(min(p) < 128 for p in row)]
                self.assertGreaterEqual(min(ink), top)
                self.assertLessEqual(max(ink), top + height)
                if shown == "TWO":
                    self.assertAlmostEqual((min(ink) + max(ink)) / 2, top + height / 2, delta=1.5)
        # Two lines centred in one line's height: cut evenly above and below.
        data = template([memo("M", "HHH&#13;&#10;HHH", 20, top, 150, 15, 'VAlign="vaCenter"',
                              size=-20)], 60, 20)
        px = self.png(data, 192)
        ink = [y for y, row in enumerate(px) if any(min(p) < 128 for p in row)]
        self.assertEqual((min(ink), max(ink)), (2 * top, 2 * (top + 15) - 1), "ink to both edges")
        gap = [y for y in range(min(ink), max(ink)) if y not in ink]
        self.assertAlmostEqual(sum(gap) / len(gap) / 2, top + 7.5, delta=1, msg="gap centred")

    def test_a_positive_font_height_is_the_cell_height(self):
        # Windows takes a positive height as the font's ascent plus descent (its OS/2 table's
        # usWinAscent and usWinDescent): 40 is an em of 35.8 units in Arial, 32.8 in Calibri.
        rows = [("Arial", 40, -36, -33), ("Calibri", 40, -33, -36),
                ("Times New Roman", 40, -36, -33)]

        def cap_height(font, size):
            px = self.png(template([memo("M", "HHHH", 10, 10, 200, 60, "", font, size)], 60, 25),
                          300)
            ink = [y for y, row in enumerate(px) if any(min(p) < 128 for p in row)]
            return max(ink) - min(ink) + 1

        for font, positive, same, other in rows:
            with self.subTest(font=font):
                drawn = cap_height(font, positive)
                self.assertAlmostEqual(drawn, cap_height(font, same), delta=1)
                self.assertGreater(abs(drawn - cap_height(font, other)), 4)

    def test_html_tags_take_effect_and_never_print(self):
        # Each text shows its words and no tag; the word RED is drawn in red.
        rows = [
            ("&#60;font color=&#34;#FF0000&#34;&#62;RED&#60;/font&#62; plain", True),
            ("&#60;font color=red&#62;RED&#60;/font&#62; plain", True),
            ("&#60;FONT COLOR=&#39;Red&#39;&#62;RED&#60;/FONT&#62; plain", True),
            ("&#60;font color=#F00&#62;RED&#60;/font&#62; plain", True),
            ("&#60;font color=&#34;clRed&#34;&#62;RED&#60;/font&#62; plain", True),
            ("&#60;b&#62;&#60;font color=red&#62;RED&#60;/b&#62;&#60;/font&#62; plain", True),
            ("&#60;s&#62;RED&#60;/s&#62; &#60;strike&#62;plain&#60;/strike&#62;", False),
            ("&#60;nowrap&#62;RED&#60;/nowrap&#62; &#60;blink&#62;plain", False),
            # 12 KB of tags, each underline closed around 1,200 bolds still open: one span a tag,
            # not one for every bold at every close (a million, once minutes of work).
            ("&#60;u&#62;" * 1200 + "&#60;b&#62;" * 1200 + "&#60;font color=red&#62;RED"
             + "&#60;/u&#62;" * 1200 + "&#60;/font&#62; plain", True),
        ]
        for text, red in rows:
            with self.subTest(text=text[:80]):
                data = template([memo("M", text, 10, 10, 150, 20, 'AllowHTMLTags="True"',
                                      size=-20)], 50, 15)
                words, _ = self.words(data)
                self.assertEqual([w[0] for w in words], ["RED", "plain"])
                px = self.png(data)
                x0, y0, x1, y1 = (int(v) for v in words[0][1:])
                ink = [p for row in px[y0:y1] for p in row[x0:x1] if min(p) < 128]
                self.assertEqual(any(r > 200 and g < 60 and b < 60 for r, g, b in ink), red)

    def test_html_struck_raised_and_lowered_text(self):
        text = ("base &#60;sup&#62;UP&#60;/sup&#62; &#60;sub&#62;DOWN&#60;/sub&#62; "
                "&#60;s&#62;STRUCK&#60;/s&#62;")
        data = template([memo("M", text, 10, 10, 300, 40, 'AllowHTMLTags="True"', size=-20)],
                        100, 20)
        words, _ = self.words(data)
        self.assertEqual([w[0] for w in words], ["base", "UP", "DOWN", "STRUCK"])
        found = {w[0]: w[1:] for w in words}
        middle = {w: (b[1] + b[3]) / 2 for w, b in found.items()}
        self.assertLess(middle["UP"], middle["base"] - 2, "raised")
        self.assertGreater(middle["DOWN"], middle["base"] + 2, "lowered")
        height = {w: b[3] - b[1] for w, b in found.items()}
        self.assertLess(height["UP"], height["base"] * 0.8, "smaller")
        self.assertLess(height["DOWN"], height["base"] * 0.8, "smaller")
        # A dark line runs through the struck word's middle from end to end.
        px = self.png(data, 192)
        x0, y0, x1, y1 = (int(2 * v) for v in found["STRUCK"])
        inner = range(x0 + (x1 - x0) // 10, x1 - (x1 - x0) // 10)
        self.assertTrue(any(all(min(px[y][x]) < 128 for x in inner) for y in range(y0, y1)))

    def test_noncharacters_draw_as_replacement_marks(self):
        # Unicode's noncharacters are valid UTF-8 that cairo's PDF writing refuses: once "input
        # string not valid UTF-8", exit 2 and no PDF (nor a print job), where a PNG showed them.
        odd = "\ufffe \uffff \ufdd0 \ufdef \U0001fffe \U0010ffff"
        rows = [
            ("text", memo("M", "alpha %s omega" % odd, 10, 10, 350, 20)),
            ("tags", memo("M", "&#60;b&#62;alpha&#60;/b&#62; %s omega" % odd, 10, 10, 350, 20,
                          'AllowHTMLTags="True"')),
            ("rich text", rich(HEAD + rb"\pard\f0\fs20 alpha \u-2? \u-1? \u-560? omega\par}",
                               10, 10, 350, 30)),
        ]
        for where, view in rows:
            with self.subTest(where):
                data = template([view], 100, 15)
                words, err = self.words(data)
                self.assertNotIn("UTF-8", err)
                shown = [w[0] for w in words]
                self.assertEqual(shown[0], "alpha")
                self.assertEqual(shown[-1], "omega")
                self.assertTrue(shown[1:-1] and all(set(w) == {"\ufffd"} for w in shown[1:-1]),
                                shown)
                px = self.png(data)
                x0, y0, x1, y1 = (int(v) for v in words[1][1:])
                self.assertTrue(any(min(p) < 128 for row in px[y0:y1] for p in row[x0:x1]),
                                "the PNG draws the mark the PDF holds")

    def test_slanted_text_turns_about_its_boxs_centre(self):
        # "SLANTED" is about 90 units long: turned, it fits a box of 120 at (40, 40) whole.
        for rotation, rising in ((45, True), (30, True), (315, False)):
            with self.subTest(rotation=rotation):
                px = self.png(template([memo("M", "SLANTED", 40, 40, 120, 120,
                                             'Rotation="%d"' % rotation, size=-20)], 60, 60))
                dark = [(x, y) for y, row in enumerate(px) for x, p in enumerate(row)
                        if min(p) < 128]
                xs, ys = [x for x, _ in dark], [y for _, y in dark]
                self.assertAlmostEqual((min(xs) + max(xs)) / 2, 100, delta=3)
                self.assertAlmostEqual((min(ys) + max(ys)) / 2, 100, delta=3)
                self.assertTrue(min(xs) > 42 and max(xs) < 158 and min(ys) > 42 and max(ys) < 158,
                                "inside the box, not cut at its edges")
                # The first letters at the left, lower than the last ones when the text rises.
                left = [y for x, y in dark if x < 70]
                right = [y for x, y in dark if x > 130]
                self.assertEqual(sum(left) / len(left) > sum(right) / len(right), rising)

    def test_underlines_rule_the_whole_box(self):
        # Lines of 13 px Arial are 15 units and 2 apart: under each line, from the box's top to
        # its bottom, whatever the text fills.
        px = self.png(template([memo("M", "ONE", 10, 10, 200, 80, 'Underlines="True"')], 60, 30))
        ruled = [y for y in range(0, 110) if all(min(px[y][x]) < 200 for x in range(20, 200))]
        firsts = [y for y in ruled if y - 1 not in ruled]
        self.assertEqual(len(firsts), 4, ruled)
        self.assertAlmostEqual(firsts[0], 10 + 1 + 15, delta=1.5)
        for a, b in zip(firsts, firsts[1:]):
            self.assertAlmostEqual(b - a, 17, delta=1)
        self.assertLessEqual(firsts[-1], 10 + 80)

    def test_unclipped_text_runs_past_its_box(self):
        text = "ALPHA&#13;&#10;BRAVO&#13;&#10;CHARLIE&#13;&#10;DELTA&#13;&#10;ECHO"
        for more, shown in (('Clipped="False"', ["ALPHA", "BRAVO", "CHARLIE", "DELTA", "ECHO"]),
                            ("", ["ALPHA", "BRAVO"])):
            with self.subTest(more=more):
                words, _ = self.words(template([memo("M", text, 10, 10, 100, 30,
                                                     'Frame.Typ="15" ' + more)], 50, 40))
                self.assertEqual([w[0] for w in words], shown)
                tops = [w[2] for w in words]
                for a, b in zip(tops, tops[1:]):
                    self.assertAlmostEqual(b - a, 17, delta=1)


if __name__ == "__main__":
    unittest.main()
