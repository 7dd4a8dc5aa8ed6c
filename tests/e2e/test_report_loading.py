"""Problems the report engine meets while loading or preparing a template are shown and never
end the job, run through the built program without a display."""
import json
import unittest

from label_server import Answer, LabelServer
from quenlap_e2e import Installed

RECORD = json.dumps({"pat_firstname": "Ana", "pat_lastname": "Ruiz", "age": "30",
                     "study_date": "2026-12-11", "usr_firstname": "Luis", "usr_lastname": "Paz",
                     "proc_desc": "RX", "rep_euid": "RX-1", "pat_iuid": "HC-1",
                     "rep_modality": "CR"}).encode()
WRONG_DATA_SET = (b'<?xml version="1.0" encoding="utf-8"?><TfrxReport Version="6.9.12">'
                  b'<Datasets><item DataSetName="Clientes"/></Datasets>'
                  b'<TfrxReportPage Name="Page1" PaperWidth="50.8" PaperHeight="25.4">'
                  b'<TfrxMemoView Name="M" Text="[FR1.&#34;FNAME&#34;]"/>'
                  b'</TfrxReportPage></TfrxReport>')


class ReportLoadingTest(unittest.TestCase):
    def run_with_template(self, template):
        app = Installed()
        self.addCleanup(app.remove)

        def answer(request):
            if request.target.endswith(".fr3"):
                return Answer(body=template)
            return Answer(headers=(("Content-Type", "application/json"),), body=RECORD)
        server = LabelServer(answer)
        self.addCleanup(server.stop)
        code, _, err = app.run("--", "lbl://127.0.0.1:%d/9/label.fr3" % server.port)
        return code, err, server

    def test_preparation_problems_show_once_per_preparation(self):
        code, err, server = self.run_with_template(WRONG_DATA_SET)
        line = 'quenlap: The report\'s data-set list names "Clientes", which does not exist.\n'
        self.assertEqual(err.count(line), 2, err)
        self.assertEqual(len(server.requests), 2)

    def test_without_a_display_the_job_stops_at_the_print_dialog(self):
        code, err, server = self.run_with_template(WRONG_DATA_SET.replace(b"Clientes", b"FR1"))
        self.assertEqual(code, 2, "nothing printed")
        self.assertTrue(err.endswith("Cannot show the print dialog without a display.\n"), err)
        self.assertEqual(len(server.requests), 2)


if __name__ == "__main__":
    unittest.main()
