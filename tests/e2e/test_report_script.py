"""Template scripts as quenlap-render runs them, read back with pdftotext."""
import html
import json
import pathlib
import re
import shutil
import socket
import subprocess
import tempfile
import unittest

from quenlap_e2e import pdf_pages, render

# The shared sample templates, beside the checkout.
SAMPLES = pathlib.Path(__file__).resolve().parents[3] / "shared" / "fr3-samples"
RECORD = {"pat_firstname": "Ana", "pat_lastname": "Ruiz", "age": "45", "study_date": "2023-05-17",
          "usr_firstname": "Eva", "usr_lastname": "Gil", "proc_desc": "RM", "rep_euid": "RM-1",
          "pat_iuid": "HC-1", "rep_modality": "MR"}


SCRIPTED = ('<?xml version="1.0" encoding="utf-8"?><TfrxReport Version="6.9.12" '
            'ScriptLanguage="PascalScript" ScriptText.Text="%s"><Datasets><item DataSet="FR1" '
            'DataSetName="FR1"/></Datasets>%s</TfrxReport>')
UNITS_PER_MM = 96 / 25.4


def memo(name, text, top=0, left=0, more=""):
    return ('<TfrxMemoView Name="%s" Left="%g" Top="%g" Width="280" Height="18" Text="%s"%s/>'
            % (name, left, top, html.escape(text), more))


def page(name, content, more="", height=40):
    """A page 100 mm wide with margins of 10 mm."""
    return ('<TfrxReportPage Name="%s" PaperWidth="100" PaperHeight="%d" LeftMargin="10" '
            'RightMargin="10" TopMargin="10" BottomMargin="10"%s>%s</TfrxReportPage>'
            % (name, height, more, content))


def band(kind, name, content, top=0, more=""):
    return ('<Tfrx%s Name="%s" Left="0" Top="%g" Width="302" Height="20"%s>%s</Tfrx%s>'
            % (kind, name, top, more, content, kind))


def data_band(name, content, top=0, more=' DataSet="FR1" DataSetName="FR1"'):
    return band("MasterData", name, content, top, more)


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

    def test_declared_types_routines_and_references(self):
        # The label record is the data set FR1 (LNAME Ruiz, FNAME Ana, AGE 45).
        script = """type
  TPoint = record X, Y: Integer; end;
  TShade = (shLight, shDark);
var
  parts: array of string;
  grid: array[1..2, 1..3] of Integer;
  shades: set of TShade;

function Joined(sep: string = '+'): string;
var k: Integer;
  procedure Add(s: string);
  begin
    if Result <> '' then Result := Result + sep;
    Result := Result + s
  end;
begin
  Result := '';
  for k := Low(parts) to High(parts) do Add(parts[k])
end;

procedure Page1OnBeforePrint(Sender: TfrxComponent);
var p, q: TPoint; i, j: Integer;
begin
  if <FR1."LNAME"> = '' then Memo1.Visible := False;
  SetLength(parts, 3);
  parts[0] := <FR1."FNAME">;
  parts[1] := UpperCase(<FR1."LNAME">);
  parts[2] := <FR1."AGE">;
  Memo1.Text := 'NAME ' + Joined;
  for i := 1 to 2 do
    for j := 1 to 3 do grid[i, j] := i * 10 + j;
  p.X := grid[2, 3];
  q := p;
  q.X := 0;
  Include(shades, shDark);
  Memo2.Text := 'GRID ' + IntToStr(p.X) + '/' + IntToStr(q.X) + IIF(shDark in shades, ' DARK', ' LIGHT');
  Memo3.Text := 'ID ' + FormatMaskText('>LL\-000;0;_', 'hc778') + ' ' + FormatMaskText('!9999;0;*', '12');
  i := 0;
again:
  i := i + 1;
  if Length(parts)<<FR1."AGE"> then
    if i < 3 then goto again;
  try
    raise Exception.Create('caught ' + IntToStr(i));
  except
    Memo4.Text := 'RAISE ' + ExceptionMessage;
  end
end;

procedure Memo5OnBeforePrint(Sender: TfrxComponent);
begin
  Memo5.Text := 'changed';
  Memo5.Text := IntToStr(grid[3, 1])
end;

begin
end."""
        memos = "".join(
            '<TfrxMemoView Name="Memo%d" Left="0" Top="%d" Width="300" Height="18" '
            'Text="design%d"%s/>' % (n, (n - 1) * 20, n,
                                     ' OnBeforePrint="Memo5OnBeforePrint"' if n == 5 else "")
            for n in range(1, 6))
        template = self.folder / "t.fr3"
        template.write_text(
            '<?xml version="1.0" encoding="utf-8"?><TfrxReport Version="6.9.12" '
            'ScriptLanguage="PascalScript" ScriptText.Text="%s"><TfrxReportPage Name="Page1" '
            'PaperWidth="100" PaperHeight="40" OnBeforePrint="Page1OnBeforePrint">%s'
            '</TfrxReportPage></TfrxReport>'
            % (html.escape(script).replace("\n", "&#13;&#10;"), memos), encoding="utf-8")
        for locale in ("C.UTF-8", "de_DE.UTF-8"):
            with self.subTest(locale=locale):
                out = self.folder / "out.pdf"
                code, err = render(template, self.record, out, env={"LC_ALL": locale})
                self.assertEqual(code, 0, err)
                text = subprocess.run(["pdftotext", "-layout", str(out), "-"],
                                      capture_output=True, text=True, check=True).stdout
                self.assertIn("NAME Ana+RUIZ+45", text)
                self.assertIn("GRID 23/0 DARK", text)
                self.assertIn("ID HC-778 **12", text)
                self.assertIn("RAISE caught 3", text)
                # The bad index ends its handler after the first statement, with one message.
                self.assertIn("changed", text)
                line = script[:script.index("grid[3, 1]")].count("\n") + 1
                errors = {e for e in err.splitlines() if "Script error" in e}
                self.assertEqual(errors, {"quenlap-render: Script error in line %d: Index 3 is "
                                          "out of the array's bounds 1..2" % line}, err)

    def test_scripts_in_cpp(self):
        script = """// Totals kept the way the designer's C++ examples keep them.
Extended total;
int rows = 0;

String Shout(String s) { return UpperCase(s) + "!"; }

void RowsOnBeforePrint(TfrxComponent Sender)
{
  total += <Line#> * 1.5;
  rows++;
}

void RowOnBeforePrint(TfrxComponent Sender)
{
  Row.Text = "ROW " + IntToStr(<Line#>) + " TOTAL " + FloatToStr(total);
  if (<Line#> == 2 && rows != 0) Row.Text = Row.Text + " SECOND";
}

//  main()
{
  Name.Text = Shout(<FR1."FNAME">) + " " + <FR1."LNAME">;
  for (int i = 0; i < 3; i++) { if (i == 1) continue; Tag.Text = Tag.Text + IntToStr(i); }
}"""
        template = self.folder / "t.fr3"
        template.write_text(
            '<?xml version="1.0" encoding="utf-8"?><TfrxReport Version="6.9.12" '
            'ScriptLanguage="C++Script" ScriptText.Text="%s"><TfrxReportPage Name="Page1" '
            'PaperWidth="80" PaperHeight="60"><TfrxMemoView Name="Name" Left="0" Top="0" '
            'Width="250" Height="20" Text="design"/><TfrxMemoView Name="Tag" Left="0" Top="20" '
            'Width="250" Height="20" Text="TAG "/><TfrxMasterData Name="Rows" Top="60" '
            'Height="20" Width="250" RowCount="3" OnBeforePrint="RowsOnBeforePrint">'
            '<TfrxMemoView Name="Row" Left="0" Top="0" Width="250" Height="20" Text="row" '
            'OnBeforePrint="RowOnBeforePrint"/></TfrxMasterData></TfrxReportPage></TfrxReport>'
            % html.escape(script).replace("\n", "&#13;&#10;"), encoding="utf-8")
        for locale, point in (("C.UTF-8", "."), ("de_DE.UTF-8", ",")):
            with self.subTest(locale=locale):
                out = self.folder / "out.pdf"
                code, err = render(template, self.record, out, env={"LC_ALL": locale})
                self.assertEqual(code, 0, err)
                text = " ".join(subprocess.run(["pdftotext", str(out), "-"], capture_output=True,
                                               text=True, check=True).stdout.split())
                self.assertIn("ANA! Ruiz", text)
                self.assertIn("TAG 02", text)
                self.assertIn("ROW 1 TOTAL 1%s5" % point, text)
                self.assertIn("ROW 2 TOTAL 4%s5 SECOND" % point, text)
                self.assertIn("ROW 3 TOTAL 9", text)
                self.assertEqual(err, "")

    def test_database_components_are_never_used(self):
        # The query's connection names a server listening on loopback: nothing may reach it.
        server = socket.socket()
        self.addCleanup(server.close)
        server.bind(("127.0.0.1", 0))
        server.listen()
        server.setblocking(False)
        connection = "Provider=SQLOLEDB;Data Source=127.0.0.1,%d;User ID=sa;Password=secret" % (
            server.getsockname()[1])
        script = """begin
  ADOQuery1.Close;
  ADOQuery1.SQL.Text := 'select NAME from PATIENTS where ID = :id';
  ADOQuery1.Params[0].Value := 7;
  ADOQuery1.Open;
  Note.Text := 'NOTE ' + <FR1."LNAME">;
end."""
        template = self.folder / "t.fr3"
        template.write_text(
            '<?xml version="1.0" encoding="utf-8"?><TfrxReport Version="6.9.12" '
            'ScriptLanguage="PascalScript" ScriptText.Text="%s">'
            '<Datasets><item DataSet="FR1" DataSetName="FR1"/>'
            '<item DataSet="ADOQuery1" DataSetName="Patients"/></Datasets>'
            '<TfrxDataPage Name="Data"><TfrxADODatabase Name="ADODatabase1" '
            'ConnectionString="%s" LoginPrompt="False"/><TfrxADOQuery Name="ADOQuery1" '
            'UserName="Patients" SQL.Text="select NAME from PATIENTS" Database="ADODatabase1"/>'
            '</TfrxDataPage><TfrxReportPage Name="Page1" PaperWidth="80" PaperHeight="40">'
            '<TfrxMemoView Name="Name" Left="0" Top="0" Width="250" Height="20" '
            'Text="LABEL [FR1.&#34;FNAME&#34;]"/><TfrxMemoView Name="Note" Left="0" Top="20" '
            'Width="250" Height="20" Text="design"/><TfrxMasterData Name="Rows" Top="60" '
            'Height="20" Width="250" DataSet="ADOQuery1" DataSetName="Patients">'
            '<TfrxMemoView Name="Row" Left="0" Top="0" Width="250" Height="20" '
            'Text="ROW [Patients.&#34;NAME&#34;]"/></TfrxMasterData></TfrxReportPage>'
            '</TfrxReport>' % (html.escape(script).replace("\n", "&#13;&#10;"), connection),
            encoding="utf-8")
        text, err = self.text_of(template)
        self.assertIn("LABEL Ana", text)
        self.assertIn("NOTE Ruiz", text, "the script runs on past the query's calls")
        self.assertNotIn("ROW", text, "a band on the query has no rows")
        self.assertIn("database components ADODatabase1 and ADOQuery1 are not used", err)
        self.assertNotIn("not supported", err)
        self.assertNotIn("script", err.lower())
        with self.assertRaises(BlockingIOError):
            server.accept()

    def write(self, script, body):
        template = self.folder / "t.fr3"
        template.write_text(SCRIPTED % (html.escape(script).replace("\n", "&#13;&#10;"), body),
                            encoding="utf-8")
        return template

    def test_the_script_reaches_pages_texts_data_sets_bands_and_dates(self):
        # Each row: the script, the pages, what prints ({sep}: the locale's decimal separator),
        # what does not, and what the engine says.
        rows = [
            ("Page1.Visible := False;\n"
             "Memo2.Text := 'AREA ' + FloatToStr(Page2.PaperWidth - Page2.LeftMargin - "
             "Page2.RightMargin - 0.5);",
             page("Page1", memo("Memo1", "FIRST")) + page("Page2", memo("Memo2", "SECOND")),
             ["AREA 79{sep}5"], ["FIRST"], []),
            # The study date, 17 May 2023, is day 45063.
            ("Memo1.DisplayFormat.Kind := fkNumeric;\n"
             "Memo1.DisplayFormat.FormatStr := '%2.2f';\n"
             "Memo2.Text := 'FMT ' + Memo1.DisplayFormat.FormatStr;\n"
             "Memo3.Clear;\nMemo4.Printable := False;",
             page("Page1", memo("Memo1", '[FR1."DOCDATE"]') + memo("Memo2", "x", 20) +
                  memo("Memo3", "GONE3", 40) + memo("Memo4", "GONE4", 60)),
             ["45063{sep}00", "FMT %2.2f"], ["GONE3", "GONE4"], []),
            # The label record is the one row of FR1.
            ("procedure MasterData1OnBeforePrint(Sender: TfrxComponent);\nbegin\n"
             "  Memo1.Text := 'ROWS ' + IntToStr(MasterData1.DataSet.RecordCount) + ' NO ' +\n"
             "    IntToStr(fr1.recno) + IIF(FR1.Eof, ' END', ' MORE')\nend;\nbegin\nend.",
             page("Page1", data_band("MasterData1", memo("Memo1", "x"), more=' DataSet="FR1" '
                                     'DataSetName="FR1" OnBeforePrint="MasterData1OnBeforePrint"')),
             ["ROWS 1 NO 1 MORE"], [], []),
            ("Memo1.Text := FormatFloat('0.00', Engine.PageWidth) + ' x ' + "
             "FormatFloat('0.00', Engine.PageHeight);\nEngine.AddAnchor('here');",
             page("Page1", memo("Memo1", "x")), ["302{sep}36 x 75{sep}59"], [], []),
            ("MasterData1.Child := Child2;\nChild2.Child := nil;\n"
             "Memo9.Text := 'NEXT ' + MasterData1.Child.Name;",
             page("Page1", data_band("MasterData1", memo("Memo9", "x"),
                                     more=' DataSet="FR1" DataSetName="FR1" Child="Child1"') +
                  band("Child", "Child1", memo("Memo1", "CHILD ONE"), 40) +
                  band("Child", "Child2", memo("Memo2", "CHILD TWO"), 60,
                       ' Child="Child1"')),
             ["NEXT Child2", "CHILD TWO"], ["CHILD ONE"], []),
            ("Memo1.Text := FormatDateTime('yyyy-mm-dd', EncodeDate(2024, 2, "
             "DaysInMonth(2024, 2))) + ' DOW ' + IntToStr(DayOfWeek(EncodeDate(2024, 2, 29))) + "
             "' ' + IntToStr(MonthOf(EncodeDate(2024, 2, 29)) + YearOf(0));",
             page("Page1", memo("Memo1", "x")), ["2024-02-29 DOW 5 1901"], [], []),
            # A name the owning program would add, and a picture from a local file.
            ("Memo1.Text := 'kept';\nMemo1.Text := BEGIN_DATE;\n"
             "Picture1.FileLink := '/etc/hostname';",
             page("Page1", memo("Memo1", "x") + '<TfrxPictureView Name="Picture1" Left="0" '
                  'Top="20" Width="20" Height="20"/>'),
             ["kept"], [],
             ["The script uses BEGIN_DATE (line 3), which the template does not declare; the "
              "statement was left out.",
              "The script calls Picture1.FileLink (line 4): a template may not use files"]),
            # A component of the data page is the template's own, though nothing of it is run.
            ("uOrders.Close;\nMemo1.Text := 'after';",
             '<TfrxDataPage Name="Data"><TfrxUserDataSet Name="uOrders"/></TfrxDataPage>' +
             page("Page1", memo("Memo1", "x")),
             ["after"], [],
             ["The script uses uOrders (line 2), which is not supported; the statement was left "
              "out."]),
        ]
        for script, body, shown, hidden, said in rows:
            if not script.startswith("procedure"):
                script = "begin\n" + script + "\nend."
            template = self.write(script, body)
            for locale, sep in (("C.UTF-8", "."), ("de_DE.UTF-8", ",")):
                with self.subTest(script=script[:40], locale=locale):
                    out = self.folder / "out.pdf"
                    code, err = render(template, self.record, out, env={"LC_ALL": locale})
                    self.assertEqual(code, 0, err)
                    text = subprocess.run(["pdftotext", "-layout", str(out), "-"],
                                          capture_output=True, text=True, check=True).stdout
                    text = " ".join(text.split()) + " "
                    for t in shown:
                        self.assertIn(t.format(sep=sep), text)
                    for t in hidden:
                        self.assertNotIn(t.format(sep=sep), text)
                    for t in said:
                        self.assertIn(t, err)
                    if not said:
                        self.assertNotIn("script", err.lower())

    def words(self, script, body, out="out.pdf"):
        template = self.write("begin\n" + script + "\nend.", body)
        code, err = render(template, self.record, self.folder / out, env={"LC_ALL": "de_DE.UTF-8"})
        self.assertEqual(code, 0, err)
        self.assertNotIn("script", err.lower())
        return pdf_pages(self.folder / out)

    def test_the_script_lays_out_bands_columns_subreports_and_paper(self):
        left = 10 * UNITS_PER_MM + 2  # the margin and the text's gap
        rows = ' RowCount="3"'
        # Three rows side by side, a third of the printable width each, 10 units apart.
        pages = self.words("MasterData1.Columns := 3;\nMasterData1.ColumnGap := 10;",
                           page("Page1", data_band("MasterData1", memo("M", "R[Line#]"),
                                                   more=rows)))
        found = {w[0]: w for w in pages[0][1]}
        step = 80 * UNITS_PER_MM / 3 + 10
        for k in range(3):
            word = found["R%d" % (k + 1)]
            self.assertAlmostEqual(word[1], left + k * step, delta=1)
            self.assertAlmostEqual(word[2], found["R1"][2], delta=0.5)
        # A row on a page of its own.
        pages = self.words("MasterData1.StartNewPage := True;",
                           page("Page1", data_band("MasterData1", memo("M", "R[Line#]"),
                                                   more=rows)))
        self.assertEqual([[w[0] for w in words] for _, words in pages], [["R1"], ["R2"], ["R3"]])
        # A group after the first on a page of its own: here each row is a group.
        pages = self.words("GroupHeader1.StartNewPage := True;",
                           page("Page1", band("GroupHeader", "GroupHeader1", memo("G", "GROUP"),
                                              more=' Condition="Line"') +
                                data_band("MasterData1", memo("M", "R[Line#]"), 30, more=rows),
                                height=100))
        self.assertEqual([[w[0] for w in words] for _, words in pages],
                         [["GROUP", "R1"], ["GROUP", "R2"], ["GROUP", "R3"]])
        # The subreport's box moved right, with the page it shows.
        pages = self.words("Subreport1.Left := 150;",
                           page("Page1", '<TfrxSubreport Name="Subreport1" Left="0" Top="0" '
                                'Width="100" Height="20" Page="Page2"/>') +
                           page("Page2", memo("Inner", "INNER")))
        self.assertAlmostEqual({w[0]: w for w in pages[0][1]}["INNER"][1], left + 150, delta=1)
        # The band's font is that of its texts whose font is the band's.
        pages = self.words(
            "MasterData1.Font.Size := 24;\nMemo3.Text := IntToStr(MasterData1.Font.Size);",
            page("Page1", data_band("MasterData1", memo("Memo1", "BIG") + memo(
                "Memo2", "SMALL", left=100, more=' ParentFont="False" Font.Height="-13" '
                'Font.Name="Arial" Font.Color="0" Font.Style="0" Font.Charset="1"') +
                memo("Memo3", "x", left=200), more=' RowCount="1" Height="60"')))
        found = {w[0]: w for w in pages[0][1]}
        big, small = (found[n][4] - found[n][2] for n in ("BIG", "SMALL"))
        self.assertGreater(big, 1.5 * small)
        self.assertIn("24", found)
        # The paper the script made wider.
        out = self.folder / "wide.pdf"
        self.words("Page1.PaperWidth := Page1.PaperWidth + 20;", page("Page1", memo("M", "W")),
                   out.name)
        info = subprocess.run(["pdfinfo", str(out)], capture_output=True, text=True,
                              check=True).stdout
        self.assertRegex(info, r"Page size:\s+340\.\d+ x 113\.\d+ pts")


if __name__ == "__main__":
    unittest.main()
