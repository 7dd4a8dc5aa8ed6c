"""A bad label record ends the job with its message, through the built program without a display."""
import json
import unittest

from label_server import Answer, LabelServer
from quenlap_e2e import Installed

TEMPLATE = b'<?xml version="1.0" encoding="utf-8"?><TfrxReport Version="6.9.12"/>'
RECORD = {"pat_firstname": "Jos\u00e9", "pat_lastname": "N\u00fa\u00f1ez", "age": "45",
          "study_date": "2026-12-11", "usr_firstname": "Ana", "usr_lastname": "G\u00f3mez",
          "proc_desc": "RM RODILLA", "rep_euid": "RM-1", "pat_iuid": "HC-7", "rep_modality": "MR"}


class LabelRecordTest(unittest.TestCase):
    def test_bad_records_end_the_job_with_their_message(self):
        rows = [
            (json.dumps({**RECORD, "study_date": "17/05/2023"}),
             "'/2' is not a valid integer value."),
            (json.dumps({**RECORD, "study_date": "2023-02-29"}), "Invalid argument to date encode."),
            (json.dumps({k: v for k, v in RECORD.items() if k != "age"}),
             'The label record has no member "age".'),
            ("<html><body>Error 503</body></html>", "The label record is not a JSON object."),
            (json.dumps({**RECORD, "pat_firstname": None}),
             "The label record has no first name for the patient."),
        ]
        app = Installed()
        self.addCleanup(app.remove)
        for body, message in rows:
            with self.subTest(message=message):
                def answer(request, body=body):
                    if request.target.endswith(".fr3"):
                        return Answer(body=TEMPLATE)
                    return Answer(headers=(("Content-Type", "application/json"),),
                                  body=body.encode("utf-8"))
                server = LabelServer(answer)
                self.addCleanup(server.stop)
                code, _, err = app.run("--", "lbl://127.0.0.1:%d/7/label.fr3" % server.port)
                self.assertEqual(code, 1)
                self.assertIn("quenlap: " + message + "\n", err)


if __name__ == "__main__":
    unittest.main()
