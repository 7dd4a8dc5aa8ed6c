"""Rich text, gradient and linked-picture objects drawn by quenlap-render, read back with
pdftotext, pdffonts and the PNG's own pixels."""
import subprocess
import unittest

from quenlap_e2e import RenderCase, pdf_words, read_png, write_png
from test_render import RECORD, UNIT_PT, template

HEAD = (rb"{\rtf1\ansi\ansicpg1252\deff0{\fonttbl{\f0\fswiss\fcharset0 Arial;}"
        rb"{\f1\fmodern\fcharset0 Courier New;}}"
        rb"{\colortbl ;\red255\green0\blue0;\red0\green128\blue0;}"
        rb"{\*\generator Riched20 10.0.19041}\viewkind4\uc1 ")


def prop_data(rtf):
    """The RTF as the designer streams it: the property's name, the binary type, its size."""
    name = b"RichEdit"
    return (bytes([len(name)]) + name + b"\x0a" + len(rtf).to_bytes(4, "little") + rtf).hex().upper()


def rich(rtf, left, top, width, height, more=""):
    return ('<TfrxRichView Name="R" Left="%s" Top="%s" Width="%s" Height="%s" PropData="%s" %s/>'
            % (left, top, width, height, prop_data(rtf), more))


def gradient(style, left, top, width, height, begin=255, end=16711680):
    """Red (designer colour 255) to blue (0xFF0000) unless told otherwise."""
    return ('<TfrxGradientView Name="G" Left="%s" Top="%s" Width="%s" Height="%s" '
            'BeginColor="%s" EndColor="%s" Style="%s"/>' % (left, top, width, height, begin, end,
                                                            style))


class RichViewTest(RenderCase):
    RECORD = RECORD

    def pdf_words(self, data):
        """{text: (xMin, yMin, xMax, yMax)} of page 1 in report units, and the fonts used."""
        code, err = self.render(data, "out.pdf")
        self.assertEqual(code, 0, err)
        self.assertNotIn("does not support", err)
        words = {w[0]: w[1:] for w in pdf_words(self.folder / "out.pdf")}
        fonts = subprocess.run(["pdffonts", str(self.folder / "out.pdf")],
                               capture_output=True, text=True, check=True).stdout
        return words, fonts

    def pixels(self, data):
        code, err = self.render(data, "out.png", "--dpi", "96")
        self.assertEqual(code, 0, err)
        return read_png(self.folder / "out.png")[2]

    def test_paragraphs_keep_their_alignment_size_and_fonts(self):
        rtf = HEAD + (rb'\pard\f0\fs20 Patient: \b [FR1."FNAME"]\b0  {\i [FR1.}{"AGE"]} years\par'
                      rb"\pard\qr\fs32 RIGHT\par"
                      rb"\pard\qc\fs20 CENTRE\par"
                      rb"\pard\f1 mono\par}")
        words, fonts = self.pdf_words(template([rich(rtf, 10, 10, 300, 150)]))
        # Fields are filled as in a memo, an expression split over runs included.
        for word in ("Patient:", "Jos\u00e9", "45", "years", "RIGHT", "CENTRE", "mono"):
            self.assertIn(word, words)
        left, right, centre = 10 + 2, 10 + 300 - 2, 10 + 150
        self.assertAlmostEqual(words["Patient:"][0], left, delta=1)
        self.assertAlmostEqual(words["RIGHT"][2], right, delta=1)
        self.assertAlmostEqual((words["CENTRE"][0] + words["CENTRE"][2]) / 2, centre, delta=1)
        self.assertAlmostEqual(words["mono"][0], left, delta=1)
        # Paragraphs one below the other; 16 points against 10.
        tops = [words[w][1] for w in ("Patient:", "RIGHT", "CENTRE", "mono")]
        self.assertEqual(tops, sorted(tops))
        height = lambda w: words[w][3] - words[w][1]
        self.assertAlmostEqual(height("RIGHT") / height("CENTRE"), 1.6, delta=0.1)
        # Bold and italic runs in their own faces, the second font by its name.
        for face in ("LiberationSans ", "LiberationSans-Bold ", "LiberationSans-Italic ",
                     "LiberationMono "):
            self.assertIn("+" + face, fonts)

    def test_paragraph_spacing_and_indents(self):
        # 12 points (16 units) after the first paragraph; the second indented by 36 points
        # (48 units) on the left.
        rtf = HEAD + rb"\pard\sa240\fs20 alpha\par\pard\li720 bravo\par\pard charlie\par}"
        words, _ = self.pdf_words(template([rich(rtf, 10, 10, 300, 150)]))
        self.assertAlmostEqual(words["alpha"][0], 12, delta=1)
        self.assertAlmostEqual(words["bravo"][0], 12 + 48, delta=1)
        self.assertAlmostEqual(words["charlie"][0], 12, delta=1)
        line = words["charlie"][1] - words["bravo"][1]
        self.assertAlmostEqual(words["bravo"][1] - words["alpha"][1], line + 16, delta=1)

    def test_runs_print_in_their_colours(self):
        rtf = HEAD + rb"\pard\fs40\b\cf1 RRRR\cf0  KKKK\cf2  GGGG\par}"
        px = self.pixels(template([rich(rtf, 0, 0, 370, 40)], 100, 12))

        def ink(x0, x1):  # the colours of the dark pixels between x0 and x1 (pixels = units)
            return [p for row in px[0:40] for p in row[x0:x1] if min(p) < 160]

        words, _ = self.pdf_words(template([rich(rtf, 0, 0, 370, 40)], 100, 12))
        spans = {w: (int(b[0]) + 1, int(b[2]) - 1) for w, b in words.items()}
        red, black, green = (ink(*spans[w]) for w in ("RRRR", "KKKK", "GGGG"))
        # Edges blend with the white paper, so each inked pixel keeps its colour's character.
        self.assertTrue(all(r > 200 for r, g, b in red), red[:5])
        self.assertTrue(any(g < 40 and b < 40 for r, g, b in red))
        self.assertTrue(all(max(p) - min(p) < 12 for p in black), black[:5])
        self.assertTrue(any(max(p) < 40 for p in black))
        self.assertTrue(all(g > r + 20 and g > b + 20 for r, g, b in green), green[:5])
        self.assertTrue(any(r < 40 and b < 40 for r, g, b in green))

    def test_text_past_the_box_is_cut_and_underlines_show(self):
        rtf = HEAD + rb"\pard\fs20 \ul FIRST\ulnone\par\pard second\par\pard third\par}"
        words, _ = self.pdf_words(template([rich(rtf, 10, 10, 200, 30)]))
        self.assertIn("FIRST", words)
        self.assertNotIn("third", words, "a paragraph below the box is left out")
        # The underline: a dark row just below FIRST's baseline, across the word (two pixels a
        # unit).
        code, err = self.render(template([rich(rtf, 10, 10, 200, 30)]), "u.png", "--dpi", "192")
        self.assertEqual(code, 0, err)
        _, _, px = read_png(self.folder / "u.png")
        x0, _, x1, y1 = (int(2 * v) for v in words["FIRST"])
        rows = [y for y in range(y1 - 8, y1 + 8)
                if all(min(px[y][x]) < 160 for x in range(x0 + 2, x1 - 2))]
        self.assertTrue(rows, "no line under the word")

    def test_a_stretching_rich_text_grows_and_pushes_what_is_below(self):
        rtf = HEAD + rb"\pard\fs20 one\par two\par three\par four\par five\par}"
        band = ('<TfrxMasterData Name="D" Left="0" Top="0" Width="370" Height="30" RowCount="1" '
                'Stretched="True">%s%s</TfrxMasterData>'
                % (rich(rtf, 10, 0, 200, 20, 'StretchMode="smActualHeight"'),
                   '<TfrxMemoView Name="M" Left="10" Top="22" Width="100" Height="18" '
                   'Text="AFTER"/>'))
        words, _ = self.pdf_words(template([band], 100, 80))
        for word in ("one", "two", "three", "four", "five"):
            self.assertIn(word, words)
        self.assertGreater(words["AFTER"][1], words["five"][3] - 1)

    def test_rtf_from_a_data_field(self):
        # A rich text bound to a field shows the field's text; plain text reads as one paragraph
        # a line.
        data = template(['<TfrxRichView Name="R" Left="10" Top="10" Width="300" Height="60" '
                         'DataSetName="FR1" DataField="DESCRIPTION"/>'])
        words, _ = self.pdf_words(data)
        self.assertIn("RESONANCIA", words)
        self.assertIn("CONTRASTE", words)


class GradientViewTest(RenderCase):
    RECORD = RECORD

    def test_styles_run_between_their_colours(self):
        red, blue = (255, 0, 0), (0, 0, 255)
        # (style, [(x, y) within a 200 by 100 box, expected colour])
        rows = [
            ("gsHorizontal", [((1, 50), red), ((198, 50), blue), ((100, 5), None)]),
            ("gsVertical", [((100, 1), red), ((100, 98), blue), ((5, 50), None)]),
            ("gsHorizCenter", [((1, 50), red), ((100, 50), blue), ((198, 50), red)]),
            ("gsVertCenter", [((100, 1), red), ((100, 50), blue), ((100, 98), red)]),
            ("gsElliptic", [((100, 50), blue), ((1, 1), red), ((198, 98), red)]),
            ("gsRectangle", [((100, 50), blue), ((1, 50), red), ((100, 1), red),
                             ((198, 98), red)]),
        ]
        for style, points in rows:
            with self.subTest(style=style):
                code, err = self.render(template([gradient(style, 10, 10, 200, 100)], 80, 40),
                                        "g.png", "--dpi", "96")
                self.assertEqual(code, 0, err)
                self.assertNotIn("does not support", err)
                _, _, px = read_png(self.folder / "g.png")
                for (x, y), colour in points:
                    got = px[10 + y][10 + x]
                    if colour is None:  # halfway: a mix of both
                        self.assertTrue(90 < got[0] < 165 and 90 < got[2] < 165, (x, y, got))
                    else:
                        self.assertTrue(all(abs(a - b) < 20 for a, b in zip(got, colour)),
                                        (x, y, got))
                self.assertEqual(px[5][5], (255, 255, 255), "nothing outside the box")

    def test_an_unknown_style_is_named_and_drawn_as_the_default(self):
        code, err = self.render(template([gradient("gsSpiral", 10, 10, 200, 100)], 80, 40),
                                "g.png", "--dpi", "96")
        self.assertEqual(code, 0, err)
        self.assertIn("properties: TfrxGradientView.Style", err)
        _, _, px = read_png(self.folder / "g.png")
        left, right = px[60][11], px[60][208]
        self.assertTrue(left[0] > 240 and left[2] < 15 and right[0] < 15 and right[2] > 240,
                        (left, right))


class FileLinkTest(RenderCase):
    RECORD = RECORD

    def test_a_linked_file_is_never_read_and_the_problem_names_the_object(self):
        # A real picture at the linked path: reading it would put red on the label. The object
        # draws nothing at all, its frame and fill included.
        picture = self.folder / "logo.png"
        write_png(picture, 20, 20, (255, 0, 0))
        data = template(['<TfrxPictureView Name="Logo" Left="10" Top="10" Width="40" Height="40" '
                         'Frame.Typ="15" Fill.BackColor="255" FileLink="%s"/>' % picture])
        code, err = self.render(data, "p.png", "--dpi", "96")
        self.assertEqual(code, 0, err)
        self.assertIn('The picture "Logo" links the file "%s": a template may not read local '
                      'files; the picture is left out.' % picture, err)
        self.assertNotIn("does not support", err)
        _, _, px = read_png(self.folder / "p.png")
        self.assertTrue(all(p == (255, 255, 255) for row in px for p in row))

    def test_a_script_gives_one_picture_anothers_image(self):
        def picture(name, left, rgb=None):
            prop = ""
            if rgb:
                graphic = b"\x09TPngImage" + write_png(self.folder / (name + ".png"), 20, 20, rgb)
                data = b"\x04Data\x0a" + len(graphic).to_bytes(4, "little") + graphic
                prop = 'Picture.PropData="%s"' % data.hex().upper()
            return ('<TfrxPictureView Name="%s" Left="%d" Top="10" Width="40" Height="40" %s/>'
                    % (name, left, prop))
        script = ("begin&#13;&#10;  Logo2.Picture.Assign(Logo1.Picture);&#13;&#10;"
                  "  Logo3.Picture.Assign(nil);&#13;&#10;end.")
        data = template([picture("Logo1", 10, (255, 0, 0)), picture("Logo2", 60),
                         picture("Logo3", 110, (0, 255, 0))], 50, 20)
        data = data.replace(b'<TfrxReport Version="6.9.12">',
                            b'<TfrxReport Version="6.9.12" ScriptText.Text="%s">' % script.encode())
        code, err = self.render(data, "p.png", "--dpi", "96")
        self.assertEqual(code, 0, err)
        self.assertNotIn("not supported", err)
        _, _, px = read_png(self.folder / "p.png")
        self.assertEqual(px[30][30], (255, 0, 0), "the first keeps its own")
        self.assertEqual(px[30][80], (255, 0, 0), "the second shows the first's image")
        self.assertEqual(px[30][130], (255, 255, 255), "nil empties the third")


if __name__ == "__main__":
    unittest.main()
