"""The job's two requests to the label server and the template file beside the executable, run
through the built program without a display (how each fault of the exchange ends the job is in
test_faults.py)."""
import unittest

from label_server import Answer, LabelServer
from quenlap_e2e import Installed

TEMPLATE = b'<?xml version="1.0" encoding="utf-8"?>\r\n<TfrxReport Version="6.9.12"/>\r\n'
RECORD = ('{"pat_firstname":"Jos\u00e9","pat_lastname":"N\u00fa\u00f1ez","age":"45",'
          '"study_date":"2026-12-11","usr_firstname":"Ana","usr_lastname":"G\u00f3mez",'
          '"proc_desc":"RM RODILLA","rep_euid":"RM-1","pat_iuid":"HC-7","rep_modality":"MR"}'
          ).encode("utf-8")
ACCEPT = "text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8"
AGENT = "Mozilla/3.0 (compatible; Indy Library)"


def plain(request):
    """Templates for a document, the record for the query."""
    if request.target.startswith("/morvik/tools/label/?"):
        return Answer(headers=(("Content-Type", "application/json"),), body=RECORD)
    return Answer(headers=(("Content-Type", "application/xml"),), body=TEMPLATE)


class ServedJobCase(unittest.TestCase):
    """A copy of the program in a folder of its own, and label servers on loopback, each removed
    after its test."""

    def setUp(self):
        self.app = Installed()
        self.addCleanup(self.app.remove)

    def serve(self, answer=plain, **kwargs):
        server = LabelServer(answer, **kwargs)
        self.addCleanup(server.stop)
        return server

    def link(self, server, rest):
        return "lbl://%s:%d/%s" % (server.host, server.port, rest)

    def run_job(self, link):
        return self.app.run("--", link)


class ExchangeTest(ServedJobCase):

    def assertFailed(self, result, message):
        code, out, err = result
        self.assertEqual(code, 1, err)
        self.assertIn("quenlap: " + message + "\n", err)

    def test_worked_example_sends_two_exact_requests_and_keeps_the_template(self):
        server = self.serve()
        self.run_job(self.link(server, "123/label.fr3?userid=jdoe&copies=2"))
        host = "Host: %s:%d" % (server.host, server.port)
        self.assertEqual([r.raw.decode() for r in server.requests], [
            "GET /morvik/tools/label/label.fr3 HTTP/1.1\r\n" + host + "\r\n"
            "Accept: " + ACCEPT + "\r\nUser-Agent: " + AGENT + "\r\n\r\n",
            "GET /morvik/tools/label/?userid=jdoe&id=123 HTTP/1.1\r\n" + host + "\r\n"
            "Accept: " + ACCEPT + "\r\nUser-Agent: " + AGENT + "\r\n\r\n",
        ])
        self.assertEqual((self.app.folder / "label.fr3").read_bytes(), TEMPLATE)
        self.assertEqual(server.connections, 1, "the second request reuses the connection")

    def test_chunked_template_is_stored_whole(self):
        def chunked(request):
            answer = plain(request)
            answer.framing = "chunked"
            return answer
        server = self.serve(chunked)
        self.run_job(self.link(server, "1/label.fr3"))
        self.assertEqual((self.app.folder / "label.fr3").read_bytes(), TEMPLATE)
        self.assertEqual(len(server.requests), 2)

    def test_port_80_or_none_leaves_the_port_out_of_the_host_line(self):
        try:
            server = self.serve(host="127.0.0.2", port=80)
        except OSError as e:
            self.fail("cannot listen on port 80 (the tests run as root): %s" % e)
        for link in ("lbl://127.0.0.2/123/label.fr3", "lbl://127.0.0.2:80/123/label.fr3"):
            with self.subTest(link=link):
                server.requests.clear()
                self.run_job(link)
                self.assertEqual([r.header("Host") for r in server.requests],
                                 ["127.0.0.2", "127.0.0.2"])

    def test_names_and_user_ids_reach_the_server_as_written(self):
        # The template's name goes as the link writes it; the user id and the id are encoded, so
        # that the server decodes exactly what the link said.
        server = self.serve()
        rows = [
            ("123/my%20label.fr3?userid=jdoe", "/morvik/tools/label/my%20label.fr3",
             "/morvik/tools/label/?userid=jdoe&id=123"),
            ("123/l.fr3?userid=ana+mar%C3%ADa", "/morvik/tools/label/l.fr3",
             "/morvik/tools/label/?userid=ana%20mar%C3%ADa&id=123"),
            ("123/l.fr3?userid=j%20doe", "/morvik/tools/label/l.fr3",
             "/morvik/tools/label/?userid=j%20doe&id=123"),
            ("123/l.fr3?userid=a%26b%3Dc", "/morvik/tools/label/l.fr3",
             "/morvik/tools/label/?userid=a%26b%3Dc&id=123"),
            ("123/l.fr3?userid=a%23b", "/morvik/tools/label/l.fr3",
             "/morvik/tools/label/?userid=a%23b&id=123"),
            # A character the link does not escape keeps its low byte, which is no UTF-8.
            ("123/l.fr3?userid=\u00f1", "/morvik/tools/label/l.fr3",
             "/morvik/tools/label/?userid=%EF%BF%BD&id=123"),
            ("123/l.fr3?userid=jos%C3%A9", "/morvik/tools/label/l.fr3",
             "/morvik/tools/label/?userid=jos%C3%A9&id=123"),
            ("123/l.fr3", "/morvik/tools/label/l.fr3", "/morvik/tools/label/?userid=&id=123"),
            ("l.fr3?userid=u", "/morvik/tools/label/l.fr3", "/morvik/tools/label/?userid=u&id="),
        ]
        for rest, template_target, record_target in rows:
            with self.subTest(link=rest):
                server.requests.clear()
                self.run_job(self.link(server, rest))
                self.assertEqual([r.target for r in server.requests],
                                 [template_target, record_target])
        self.assertTrue((self.app.folder / "my%20label.fr3").is_file(),
                        "the local copy keeps the escape in its name")

    def test_a_utf8_record_reads_whatever_its_label_and_byte_order_mark(self):
        # Without a display the job ends at the print dialog (exit 2) once the record was read;
        # a record it cannot read ends it with exit 1.
        bom = b"\xef\xbb\xbf"
        rows = [
            ("application/json", bom + RECORD),
            ("text/html", bom + RECORD),
            ("application/json; charset=iso-8859-1", RECORD),
            ("text/plain", RECORD),
            ("application/octet-stream", RECORD),
            ("application/json; charset=iso-8859-1", RECORD.decode("utf-8").encode("latin-1")),
        ]
        for content_type, body in rows:
            with self.subTest(content_type=content_type, body=body[:3]):
                def answer(request, content_type=content_type, body=body):
                    if request.target.startswith("/morvik/tools/label/?"):
                        return Answer(headers=(("Content-Type", content_type),), body=body)
                    return plain(request)
                code, _, err = self.run_job(self.link(self.serve(answer), "1/label.fr3"))
                self.assertEqual(code, 2, err)

    def test_cookie_set_with_the_template_reaches_the_record_request(self):
        def answer(request):
            reply = plain(request)
            if request.target.endswith(".fr3"):
                reply.headers += (("Set-Cookie", "JSESSIONID=abc123; Path=/morvik; HttpOnly"),)
            return reply
        server = self.serve(answer)
        self.run_job(self.link(server, "1/label.fr3?userid=u"))
        self.assertEqual([r.header("Cookie") for r in server.requests], [None, "JSESSIONID=abc123"])

    def test_connection_is_reused_unless_the_server_closes_it(self):
        for close, connections in ((False, 1), (True, 2)):
            with self.subTest(close=close):
                def answer(request, close=close):
                    reply = plain(request)
                    reply.close = close
                    return reply
                server = self.serve(answer)
                self.run_job(self.link(server, "1/label.fr3"))
                self.assertEqual(len(server.requests), 2)
                self.assertEqual(server.connections, connections)

    def test_server_text_reaches_the_user_escaped_and_cut(self):
        server = self.serve(lambda r: Answer(raw=b"HTTP/1.1 404 \x1b[2JNot\x00Found\xff" + b"x" * 300
                                             + b"\r\nContent-Length: 0\r\n\r\n"))
        result = self.run_job(self.link(server, "1/label.fr3"))
        self.assertFailed(result, "HTTP/1.1 404 \\x1B[2JNot\\x00Found\ufffd" + "x" * 173 + "\u2026.")
        self.assertNotIn("\x1b", result[2])

    def test_no_link_fails_on_the_template_file_before_any_request(self):
        self.assertFailed(self.app.run(), 'Cannot create file "%s/". Is a directory.'
                          % self.app.folder)


if __name__ == "__main__":
    unittest.main()
