"""How texts fill their boxes as quenlap-render draws them: lines kept whole, tags, slanted and
ruled texts, read back with pdftotext and from the PNG's own pixels."""
import unittest

from quenlap_e2e import RenderCase, pdf_words, read_png
from test_render import RECORD, memo, template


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

    def test_a_word_too_wide_for_any_line_is_still_broken(self):
        # 15 % wider than the box's inside: no designer measure makes that fit.
        words, _ = self.words(template([memo("M", "Vencimento", 20, 10, 63, 40)]))
        self.assertGreater(len(words), 1)
        self.assertEqual("".join(w[0] for w in words), "Vencimento")


if __name__ == "__main__":
    unittest.main()
