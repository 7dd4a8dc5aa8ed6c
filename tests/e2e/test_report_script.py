"""Template scripts as quenlap-render runs them, read back with pdftotext."""
import json
import pathlib
import re
import shutil
import subprocess
import tempfile
import unittest

from quenlap_e2e import render

SAMPLES = pathlib.Path(__file__).resolve().parent.parent / "data" / "fr3-samples"
RECORD = {"pat_firstname": "Ana", "pat_lastname": "Ruiz", "age": "45", "study_date": "2023-05-17",
          "usr_firstname": "Eva", "usr_lastname": "Gil", "proc_desc": "RM", "rep_euid": "RM-1",
          "pat_iuid": "HC-1", "rep_modality": "MR"}


class ReportScriptTest(unittest.TestCase):
    def setUp(self):
        self.folder = pathlib.Path(tempfile.mkdtemp(prefix="quenlap-script-"))
        self.addCleanup(shutil.rmtree, self.folder, True)
        self.record = self.folder / "record.json"
        self.record.write_text(json.dumps(RECORD), encoding="utf-8")

    def text_of(self, template):
        out = self.folder / "out.pdf"
        code, err = render(template, self.record, out)
        self.assertEqual(code, 0, err)
        text = subprocess.run(["pdftotext", "-layout", str(out), "-"], capture_output=True,
                              text=True, check=True).stdout
        return text, err

    def test_public_label_prints_what_its_script_sets(self):
        # etiqueta.fr3's main block sets Memo2 from <frxDBDataset1."TIPOPORTES">; that data set
        # is not the label record's, so the value lookup answers "0000" and the else branch runs.
        # Its data-set list names frxDBDataset1 too, which would stop the preparation: cut out.
        data = (SAMPLES / "etiqueta.fr3").read_bytes()
        listless = self.folder / "etiqueta.fr3"
        listless.write_bytes(re.sub(rb"<Datasets>.*?</Datasets>", b"", data, flags=re.S))
        text, err = self.text_of(listless)
        self.assertIn("PORTES: PAGADOS", text)
        self.assertNotIn("TipoPortes", text, "the design text is replaced")
        self.assertNotIn("script", err.lower())

    def test_script_problems_are_said_on_standard_error(self):
        script = ("begin&#13;&#10;  Memo1.Text := &#39;set&#39;;&#13;&#10;"
                  "  Memo1.Picture.LoadFromFile(&#39;/etc/hostname&#39;)&#13;&#10;end.")
        template = self.folder / "t.fr3"
        template.write_text(
            '<?xml version="1.0" encoding="utf-8"?><TfrxReport Version="6.9.12" '
            'ScriptLanguage="PascalScript" ScriptText.Text="%s"><TfrxReportPage Name="Page1" '
            'PaperWidth="50" PaperHeight="25"><TfrxMemoView Name="Memo1" Left="0" Top="0" '
            'Width="150" Height="20" Text="design"/></TfrxReportPage></TfrxReport>' % script,
            encoding="utf-8")
        text, err = self.text_of(template)
        self.assertIn("set", text)
        self.assertIn("LoadFromFile (line 3)", err)
        self.assertIn("refused", err)


if __name__ == "__main__":
    unittest.main()
