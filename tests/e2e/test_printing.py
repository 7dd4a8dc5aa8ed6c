"""The whole label job on a desktop: a real X server, GTK's print dialog answered with keys, a CUPS
queue that keeps what it was sent, read back with pdftotext and pdfinfo."""
import json
import os
import pathlib
import shutil
import subprocess
import tempfile
import time
import unittest

import printer_dots as dots
from label_server import Answer, LabelServer
from quenlap_e2e import DeskCase, Installed, PrintSystem, finish, read_png, render

RECORD = json.dumps({"pat_firstname": "Jos\u00e9", "pat_lastname": "N\u00fa\u00f1ez",
                     "age": "45", "study_date": "2026-12-11", "usr_firstname": "Ana",
                     "usr_lastname": "G\u00f3mez", "proc_desc": "RM RODILLA",
                     "rep_euid": "RM-1", "pat_iuid": "HC-7", "rep_modality": "MR"}).encode()


def label(print_options="", objects=""):
    """A 50.8 by 25.4 mm label with the patient's names."""
    return ('<?xml version="1.0" encoding="utf-8"?>\n<TfrxReport Version="6.9.12" %s>'
            '<Datasets><item DataSetName="FR1"/></Datasets>'
            '<TfrxReportPage Name="Page1" PaperWidth="50.8" PaperHeight="25.4" PaperSize="256" '
            'LeftMargin="2" RightMargin="2" TopMargin="2" BottomMargin="2">'
            '<TfrxMasterData Name="MasterData1" Height="80" Top="0" Width="180" '
            'DataSetName="FR1" RowCount="0">'
            '<TfrxMemoView Name="Name" Left="0" Top="0" Width="180" Height="20" '
            'Font.Name="Arial" Font.Height="-13" ParentFont="False" '
            'Text="[FR1.&#34;FNAME&#34;] [FR1.&#34;LNAME&#34;]"/>%s'
            '</TfrxMasterData></TfrxReportPage></TfrxReport>'
            % (print_options, objects)).encode("utf-8")


def crowded_label():
    """A label of 300 texts: a thousand of them take seconds to draw, however fast drawing gets."""
    return label(objects="".join(
        '<TfrxMemoView Name="T%d" Left="%d" Top="%d" Width="60" Height="10" Font.Name="Arial" '
        'Font.Height="-8" ParentFont="False" Text="[FR1.&#34;LNAME&#34;] %d"/>'
        % (i, i % 3 * 60, 20 + i // 3 % 6 * 10, i) for i in range(300)))


class PrintingTest(DeskCase):
    @classmethod
    def print_system(cls):
        return PrintSystem(("TestLabel", "Zebra_Thermal", "Thermal203"),
                           resolutions={"Thermal203": 203})

    def setUp(self):
        self.cups.clear()
        self.app = Installed()
        self.addCleanup(self.app.remove)

    def serve(self, template, record=RECORD):
        def answer(request):
            if request.target.endswith(".fr3"):
                return Answer(body=template)
            return Answer(headers=(("Content-Type", "application/json"),), body=record)
        server = LabelServer(answer)
        self.addCleanup(server.stop)
        return server

    def print_label(self, template, query="userid=jdoe", key="Return", env=None, record=RECORD,
                    title="Print label"):
        """Runs the job, answers the print dialog (titled `title` in the desk's language) with
        `key`; exit code and standard error."""
        server = self.serve(template, record)
        process = self.app.start("--", "lbl://127.0.0.1:%d/77/label.fr3?%s" % (server.port, query),
                                 display=self.x.display, env=env)
        wid = self.x.find_window(title)
        if wid is None:
            process.kill()
            _, _, err = finish(process)
            self.fail("no print dialog; standard error: " + err)
        self.x.press_until_exit(wid, key, process)
        code, _, err = finish(process, timeout=30)
        return code, err

    def texts(self, pdf):
        """The text of each page of a captured job."""
        out = subprocess.run(["pdftotext", "-layout", str(pdf), "-"], capture_output=True,
                             text=True, check=True).stdout
        return [page.strip() for page in out.split("\f") if page.strip()]

    def info(self, pdf):
        return subprocess.run(["pdfinfo", str(pdf)], capture_output=True, text=True).stdout

    def page_size(self, pdf):
        return next(l.split(":", 1)[1].split("pts")[0].strip() for l in self.info(pdf).splitlines()
                    if l.startswith("Page size"))

    def test_copies_reach_the_queue_as_one_job_of_the_label(self):
        code, err = self.print_label(label(), "userid=jdoe&copies=3")
        self.assertEqual(code, 0, err)
        jobs = self.cups.jobs()
        self.assertEqual(len(jobs), 1, "one print job")
        pdf, meta = jobs[0]
        self.assertEqual(self.texts(pdf), ["Jos\u00e9 N\u00fa\u00f1ez"] * 3, "set after set")
        self.assertEqual(meta["copies"], "1", "every copy is in the document itself")
        self.assertEqual(self.page_size(pdf), "144 x 72", "the template's paper, 50.8 x 25.4 mm")
        self.assertIn("PageSize=Custom.144.00x72.00", meta["options"])
        self.assertIn("Producer:        Quenlap", self.info(pdf), "our own PDF writer's")

    def test_a_label_our_pdf_writer_leaves_to_cairo_prints_whole(self):
        # A gradient is cairo's to draw: the whole job is drawn by cairo, every copy.
        shade = ('<TfrxGradientView Name="G" Left="0" Top="30" Width="180" Height="30" '
                 'BeginColor="255" EndColor="16711680" Style="gsHorizontal"/>')
        code, err = self.print_label(label("", shade), "copies=2")
        self.assertEqual(code, 0, err)
        jobs = self.cups.jobs()
        self.assertEqual(len(jobs), 1)
        pdf = jobs[0][0]
        self.assertEqual(self.texts(pdf), ["Jos\u00e9 N\u00fa\u00f1ez"] * 2)
        self.assertIn("Producer:        cairo", self.info(pdf))
        # Without the page groups that make a printer's driver halftone the page.
        self.assertNotIn(b"/S /Transparency", pathlib.Path(pdf).read_bytes())

    def test_noncharacters_in_a_text_print(self):
        # Valid UTF-8 that cairo's PDF writing refuses: once no job on any queue and "input string
        # not valid UTF-8".
        odd = ('<TfrxMemoView Name="Odd" Left="0" Top="40" Width="180" Height="20" '
               'Text="alpha \ufffe\uffff\ufdd0 omega"/>')
        code, err = self.print_label(label("", odd))
        self.assertEqual(code, 0, err)
        jobs = self.cups.jobs()
        self.assertEqual(len(jobs), 1)
        self.assertEqual(self.texts(jobs[0][0])[0].split(),
                         ["Jos\u00e9", "N\u00fa\u00f1ez", "alpha", "\ufffd" * 3, "omega"])

    def test_a_thousand_copies_are_offered_and_printed(self):
        code, err = self.print_label(label(), "copies=1000")
        self.assertEqual(code, 0, err)
        jobs = self.cups.jobs(timeout=60)
        self.assertEqual(len(jobs), 1)
        info = subprocess.run(["pdfinfo", str(jobs[0][0])], capture_output=True, text=True).stdout
        self.assertIn("Pages:           1000", info)

    def test_escape_in_the_progress_window_drops_the_job(self):
        # A thousand crowded labels take long enough to draw for the window to show.
        server = self.serve(crowded_label())
        process = self.app.start("--", "lbl://127.0.0.1:%d/77/label.fr3?copies=1000" % server.port,
                                 display=self.x.display)
        dialog = self.x.find_window("Print label")
        self.assertIsNotNone(dialog, "the dialog")
        # Print: once the printer list has filled, Return starts sending the thousand labels. A
        # busy machine may take a while to fill it.
        progress = None
        deadline = time.monotonic() + 60
        while not progress and time.monotonic() < deadline:
            subprocess.run(["xdotool", "windowfocus", "--sync", dialog, "key", "--clearmodifiers",
                            "Return"], env={**os.environ, "DISPLAY": self.x.display},
                           capture_output=True)
            progress = self.x.find_window("Printing label 77 on TestLabel", timeout=1)
        self.assertIsNotNone(progress, "the progress window, titled with the label and printer")
        self.x.press_until_exit(progress, "Escape", process)
        code, _, err = finish(process)
        self.assertEqual(code, 2, err)
        self.assertEqual(self.cups.jobs(), [], "nothing sent")

    def test_the_dialog_shows_the_label_itself(self):
        # The dialog opens on the label, drawn at a whole number of pixels a unit: one of those
        # renderings' barcode rows is found, bar for bar, in a screenshot of the dialog.
        barcode = ('<TfrxBarCodeView Name="Code" Left="4" Top="24" Width="150" Height="40" '
                   'BarType="bcCode128" Rotation="0" ShowText="False" Zoom="1" '
                   'Text="[FR1.&#34;MEDRECNO&#34;]-2026"/>')
        template = label("", barcode)
        server = self.serve(template)
        process = self.app.start("--", "lbl://127.0.0.1:%d/77/label.fr3" % server.port,
                                 display=self.x.display)
        wid = self.x.find_window("Print label")
        self.assertIsNotNone(wid, "the dialog")
        time.sleep(1)
        width, height, shot = self.x.screenshot(wid)
        self.x.press_until_exit(wid, "Escape", process)
        finish(process)

        def runs(pixels):
            return dots.runs(bytes(sum(p) < 384 for p in pixels))
        shown = [runs(row) for row in shot]
        folder = pathlib.Path(tempfile.mkdtemp(prefix="quenlap-dialog-"))
        self.addCleanup(shutil.rmtree, folder, True)
        (folder / "t.fr3").write_bytes(template)
        (folder / "r.json").write_bytes(RECORD)
        found = []
        for scale in (1, 2, 3, 4):
            code, err = render(folder / "t.fr3", folder / "r.json", folder / "p.png", "--dpi",
                               str(96 * scale))
            self.assertEqual(code, 0, err)
            _, _, rows = read_png(folder / "p.png")
            y = round((2 * 96 / 25.4 + 44) * scale)  # the bars' middle
            bars = runs(rows[y])  # from the first bar to the last
            if any(self.contains(row, bars) for row in shown):
                found.append(scale)
        self.assertEqual(len(found), 1, "the barcode drawn at one of the scales: %s" % found)

    @staticmethod
    def contains(row, part):
        """Whether the runs of a row hold `part` starting at a run of ink."""
        n = len(part)
        return any(row[i:i + n] == part for i in range(0, len(row) - n + 1, 2))

    def test_copies_below_one_print_one(self):
        for copies in ("0", "-2"):
            with self.subTest(copies=copies):
                self.cups.clear()
                code, err = self.print_label(label(), "copies=" + copies)
                self.assertEqual(code, 0, err)
                jobs = self.cups.jobs()
                self.assertEqual(len(jobs), 1)
                self.assertEqual(len(self.texts(jobs[0][0])), 1)

    def test_copy_name_is_drawn_per_copy(self):
        script = ("begin&#13;&#10;frxGlobalVariables['CopyName1'] := 'first';&#13;&#10;"
                  "frxGlobalVariables['copyname2'] := 'second';&#13;&#10;end.")
        copy = ('<TfrxMemoView Name="Copy" Left="0" Top="30" Width="180" Height="16" '
                'Text="copy [COPYNAME#]."/>')
        code, err = self.print_label(label('ScriptText.Text="%s"' % script, copy), "copies=3")
        self.assertEqual(code, 0, err)
        pages = self.texts(self.cups.jobs()[0][0])
        self.assertEqual([p.splitlines()[-1].strip() for p in pages],
                         ["copy first.", "copy second.", "copy ."], "the third has no name")

    def test_template_printer_is_preselected_without_regard_to_case(self):
        rows = (('PrintOptions.Printer="zebra_THERMAL"', "Zebra_Thermal"),
                ('PrintOptions.Printer="No Such Printer"', "TestLabel"),
                ('', "TestLabel"))
        for options, queue in rows:
            with self.subTest(options=options):
                self.cups.clear()
                code, err = self.print_label(label(options))
                self.assertEqual(code, 0, err)
                self.assertEqual(len(self.cups.jobs(queue)), 1, "printed on " + queue)
                other = next(q for q in self.cups.queues if q != queue)
                self.assertEqual(self.cups.jobs(other), [])

    def test_template_copies_and_dialog_switched_off_still_show_the_dialog_with_one_copy(self):
        code, err = self.print_label(
            label('PrintOptions.Copies="2" PrintOptions.ShowDialog="False"'))
        self.assertEqual(code, 0, err)
        jobs = self.cups.jobs()
        self.assertEqual(len(jobs), 1)
        self.assertEqual(len(self.texts(jobs[0][0])), 1, "the link's copies, not the template's")

    def test_barcode_bars_land_on_the_printers_dots(self):
        # A 203 dpi queue gets bars on whole dots: read back at 203 dpi (by cairo, which shades
        # by exact coverage), the bar row is black and white and scans. A queue that reports no resolution gets exact vectors, which fall
        # between dots (the check can tell them apart).
        barcode = ('<TfrxBarCodeView Name="Code" Left="4" Top="24" Width="150" Height="40" '
                   'BarType="bcCode128" Rotation="0" ShowText="False" Zoom="1" '
                   'Text="[FR1.&#34;MEDRECNO&#34;]-2026"/>')
        greys = {}
        for printer in ("Thermal203", "TestLabel"):
            with self.subTest(printer=printer):
                self.cups.clear()
                code, err = self.print_label(
                    label('PrintOptions.Printer="%s"' % printer, barcode))
                self.assertEqual(code, 0, err)
                pdf = self.cups.jobs(printer)[0][0]
                subprocess.run(["pdftocairo", "-png", "-r", "203", "-singlefile", str(pdf),
                                str(pdf.with_suffix(""))], check=True)
                png = pdf.with_suffix(".png")
                _, _, rows = read_png(png)
                y = round((2 + 45 * 25.4 / 96) * 203 / 25.4)  # mid-height of the bars, in dots
                # PDF coordinates carry a few digits: an edge on a dot may be a shade off.
                greys[printer] = sum(1 for r, _, _ in rows[y] if 16 < r < 240)
                scan = subprocess.run(["zbarimg", "-q", "--raw", str(png)],
                                      capture_output=True, text=True).stdout.strip()
                self.assertEqual(scan, "HC-7-2026")
        self.assertEqual(greys["Thermal203"], 0, "whole dots")
        self.assertGreater(greys["TestLabel"], 0, "exact vectors fall between dots")

    def test_printed_numbers_equal_the_preview_under_a_comma_decimal_desk(self):
        # GTK takes the desk's locale from the environment; numbers must still read right, with
        # the desk's separators exactly where a display format asks for them.
        record = json.loads(RECORD)
        record["age"] = 4.5
        record = json.dumps(record).encode()
        objects = ('<TfrxMemoView Name="A" Left="0" Top="20" Width="180" Height="16" '
                   'Text="[FR1.&#34;AGE&#34;]"/>'
                   '<TfrxMemoView Name="F" Left="0" Top="36" Width="180" Height="16" '
                   'DisplayFormat.FormatStr="#,##0.00" DisplayFormat.Kind="fkNumeric" '
                   'Text="[FR1.&#34;DOCDATE&#34;]"/>')
        template = label("", objects)
        folder = pathlib.Path(tempfile.mkdtemp(prefix="quenlap-locale-"))
        self.addCleanup(shutil.rmtree, folder, True)
        (folder / "t.fr3").write_bytes(template)
        (folder / "r.json").write_bytes(record)
        for desk, title in (("de_DE.UTF-8", "Etikett drucken"),
                            ("es_ES.UTF-8", "Imprimir etiqueta")):
            with self.subTest(desk=desk):
                self.cups.clear()
                code, err = self.print_label(template, env={"LANG": desk, "LC_ALL": desk},
                                             record=record, title=title)
                self.assertEqual(code, 0, err)
                printed = self.texts(self.cups.jobs()[0][0])
                # 11 December 2026 is day 46367.
                self.assertEqual(printed[0].split(), ["Jos\u00e9", "N\u00fa\u00f1ez", "4.5",
                                                      "46.367,00"])
                code, err = render(folder / "t.fr3", folder / "r.json", folder / "p.pdf",
                                   env={"LC_ALL": desk})
                self.assertEqual(code, 0, err)
                self.assertEqual(self.texts(folder / "p.pdf"), printed, "the preview")


if __name__ == "__main__":
    unittest.main()
