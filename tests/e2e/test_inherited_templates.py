"""Inherited templates through the built programs: the job fetches each parent from beside the
template on the label server and keeps it beside the executable, and the label prints as the
parent with the child's differences; quenlap-render reads the parent from beside the child."""
import json
import pathlib
import shutil
import tempfile
import unittest
import urllib.parse

from label_server import Answer, LabelServer
from quenlap_e2e import Installed, pdf_words, render

RECORD = {"pat_firstname": "Jos\u00e9", "pat_lastname": "N\u00fa\u00f1ez", "age": "45",
          "study_date": "2026-12-11", "usr_firstname": "Ana", "usr_lastname": "G\u00f3mez",
          "proc_desc": "RM RODILLA", "rep_euid": "RM-1", "pat_iuid": "HC-7", "rep_modality": "MR"}
NO_DISPLAY = "Cannot show the print dialog without a display."
LABEL_PATH = "/morvik/tools/label/"

# The parent: a clinic's name over the patient's, with decimal commas as the designer writes them.
BASE = ('<?xml version="1.0" encoding="utf-8" standalone="no"?>\r\n'
        '<TfrxReport Version="6.9.12">\r\n'
        '  <Datasets><item DataSetName="FR1"/></Datasets>\r\n'
        '  <TfrxReportPage Name="Page1" PaperWidth="50,8" PaperHeight="25,4" LeftMargin="1" '
        'RightMargin="1" TopMargin="1" BottomMargin="1">\r\n'
        '    <TfrxMasterData Name="MasterData1" Height="90" Top="0" Width="180" RowCount="1">\r\n'
        '      <TfrxMemoView Name="Clinic" Width="180" Height="20" Text="Clinica Norte"/>\r\n'
        '      <TfrxMemoView Name="Patient" Top="24" Width="180" Height="20" '
        'Text="[FR1.&#34;LNAME&#34;]"/>\r\n'
        '    </TfrxMasterData>\r\n'
        '  </TfrxReportPage>\r\n'
        '</TfrxReport>\r\n').encode("utf-8")


def child(parent, clinic=None, added=None):
    """A template inheriting from `parent` (a ParentReport value) that sets the clinic's text
    and adds a text object below the patient's name."""
    content = ""
    if clinic is not None:
        content += '<inherited Name="Clinic" Text="%s"/>' % clinic
    if added is not None:
        content += ('<TfrxMemoView Name="Added" Top="48,5" Width="180" Height="20" Text="%s"/>'
                    % added)
    return ('<?xml version="1.0" encoding="utf-8" standalone="no"?>\r\n'
            '<inherited ParentReport="%s">\r\n'
            '  <inherited Name="Page1"><inherited Name="MasterData1">%s</inherited></inherited>\r\n'
            '</inherited>\r\n' % (parent, content)).encode("utf-8")


class JobTest(unittest.TestCase):
    def run_job(self, templates):
        """Runs a job on label.fr3 with `templates` (file name to bytes) on the label server; any
        other file is answered 404. Returns exit code, standard error, the request targets and
        the program's folder."""
        app = Installed()
        self.addCleanup(app.remove)

        def answer(request):
            if request.target.startswith(LABEL_PATH + "?"):
                return Answer(headers=(("Content-Type", "application/json"),),
                              body=json.dumps(RECORD).encode("utf-8"))
            name = urllib.parse.unquote(request.target[len(LABEL_PATH):])
            if name in templates:
                return Answer(headers=(("Content-Type", "application/xml"),), body=templates[name])
            return Answer("404 Not Found", (), b"<html>404 Not Found</html>")
        server = LabelServer(answer)
        self.addCleanup(server.stop)
        code, _, err = app.run("--", "lbl://127.0.0.1:%d/7/label.fr3" % server.port)
        self.server = "127.0.0.1:%d" % server.port
        return code, err, [r.target for r in server.requests], app.folder

    def test_parents_are_fetched_beside_the_template_and_kept_beside_the_program(self):
        templates = {"label.fr3": child(r"C:\Etiquetas\Sede\Mid.fr3", clinic="Clinica Sur"),
                     "Mid.fr3": child(r"..\Base.fr3", added="Sala 2"),
                     "Base.fr3": BASE}
        code, err, targets, folder = self.run_job(templates)
        self.assertEqual(code, 2, err)
        self.assertEqual(err, NO_DISPLAY + "\n", "no engine message")
        self.assertEqual(targets, [LABEL_PATH + "label.fr3", LABEL_PATH + "Mid.fr3",
                                   LABEL_PATH + "Base.fr3", LABEL_PATH + "?userid=&id=7"],
                         "each parent by its file name alone, before the record")
        for name, data in templates.items():
            self.assertEqual((folder / name).read_bytes(), data, name)
        # The files the job kept print the merged label, under a comma-decimal desk too.
        for locale in ("C.UTF-8", "de_DE.UTF-8"):
            with self.subTest(locale=locale):
                out = folder / "label.pdf"
                code, err = render(folder / "label.fr3", self.record(folder), out,
                                   env={"LC_ALL": locale})
                self.assertEqual((code, err), (0, ""))
                words = [w[0] for w in pdf_words(out)]
                self.assertEqual(words, ["Clinica", "Sur", "N\u00fa\u00f1ez", "Sala", "2"])

    def record(self, folder):
        path = folder / "record.json"
        path.write_text(json.dumps(RECORD), encoding="utf-8")
        return path

    def test_a_parents_name_is_one_path_segment_of_its_request(self):
        # Spaces, accents, "#" and "?" in a file name must neither break the request nor make it
        # another one (a record's query).
        for name, target in (("Base Label.fr3", "Base%20Label.fr3"),
                             ("Se\u00f1al.fr3", "Se%C3%B1al.fr3"),
                             ("a#b.fr3", "a%23b.fr3"),
                             ("x?userid=admin&id=99.fr3", "x%3Fuserid%3Dadmin%26id%3D99.fr3")):
            with self.subTest(name=name):
                code, err, targets, folder = self.run_job({"label.fr3": child(name),
                                                           name: BASE})
                self.assertEqual(code, 2, err)
                self.assertEqual(targets, [LABEL_PATH + "label.fr3", LABEL_PATH + target,
                                           LABEL_PATH + "?userid=&id=7"])
                self.assertEqual((folder / name).read_bytes(), BASE, "kept by its own name")

    def test_a_parent_the_server_does_not_have_fails_the_job_at_its_download(self):
        code, err, targets, folder = self.run_job({"label.fr3": child("Base.fr3", "Sur")})
        self.assertEqual(code, 1, err)
        self.assertIn("quenlap: HTTP/1.1 404 Not Found.\n", err)
        self.assertIn("While downloading the parent template Base.fr3 from %s." % self.server,
                      err)
        self.assertEqual(targets, [LABEL_PATH + "label.fr3", LABEL_PATH + "Base.fr3"])
        self.assertFalse((folder / "Base.fr3").exists(), "no file for the parent it never got")
        self.assertEqual(sorted(p.name for p in folder.iterdir() if p.suffix == ".fr3" or
                                p.name.startswith(".")), ["label.fr3"], "nothing else left")

    def test_a_fifth_level_or_a_circle_is_one_engine_message_and_no_more_requests(self):
        fifth = {"label.fr3": child("P1.fr3", "Sur"), "P1.fr3": child("P2.fr3"),
                 "P2.fr3": child("P3.fr3"), "P3.fr3": child("P4.fr3"),
                 "P4.fr3": child("Base.fr3"), "Base.fr3": BASE}
        circle = {"label.fr3": child("A.fr3", "Sur"), "A.fr3": child("sub/label.fr3")}
        rows = [
            ("fifth level", fifth, ["P1.fr3", "P2.fr3", "P3.fr3", "P4.fr3"],
             'The template has more than 4 levels of parent templates; "Base.fr3" is one too '
             'many.'),
            # label.fr3's parent's parent is label.fr3 itself, which the job already has.
            ("circle", circle, ["A.fr3"],
             'The template\'s parent templates inherit in a circle: "A.fr3" is its own '
             'ancestor.'),
        ]
        for what, templates, parents, message in rows:
            with self.subTest(what):
                code, err, targets, _ = self.run_job(templates)
                self.assertEqual(code, 2, err)
                self.assertEqual(err.count("quenlap: " + message + "\n"), 1, err)
                self.assertIn("While loading the label template label.fr3.", err)
                self.assertEqual(targets, [LABEL_PATH + n for n in ["label.fr3", *parents]] +
                                 [LABEL_PATH + "?userid=&id=7"])


class RenderTest(unittest.TestCase):
    def setUp(self):
        self.folder = pathlib.Path(tempfile.mkdtemp(prefix="quenlap-render-"))
        self.addCleanup(shutil.rmtree, self.folder, True)
        self.record = self.folder / "record.json"
        self.record.write_text(json.dumps(RECORD), encoding="utf-8")

    def test_the_parent_is_read_from_beside_the_child_by_its_file_name(self):
        (self.folder / "child.fr3").write_bytes(
            child(r"D:\Plantillas\Base.fr3", clinic="Clinica Sur", added="Sala 2"))
        (self.folder / "Base.fr3").write_bytes(BASE)
        code, err = render(self.folder / "child.fr3", self.record, self.folder / "out.pdf")
        self.assertEqual((code, err), (0, ""))
        self.assertEqual([w[0] for w in pdf_words(self.folder / "out.pdf")],
                         ["Clinica", "Sur", "N\u00fa\u00f1ez", "Sala", "2"])

    def test_the_folder_a_parent_names_is_never_read(self):
        (self.folder / "child.fr3").write_bytes(child("sub/Base.fr3", clinic="Clinica Sur"))
        (self.folder / "sub").mkdir()
        (self.folder / "sub" / "Base.fr3").write_bytes(BASE)
        code, err = render(self.folder / "child.fr3", self.record, self.folder / "out.pdf")
        self.assertEqual(code, 3, err)
        self.assertEqual(err, 'quenlap-render: The parent template "Base.fr3" could not be '
                              'loaded: cannot read %s/Base.fr3.\n'
                              'quenlap-render: While loading the label template.\n' % self.folder)
        self.assertFalse((self.folder / "out.pdf").exists())


if __name__ == "__main__":
    unittest.main()
