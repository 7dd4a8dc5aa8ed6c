"""The label server where clinics put it: at an IPv6 address, and behind HTTPS with a redirect
from plain HTTP, its certificate checked against the desk's trust store. Run through the built
program without a display: a job that read its record ends at the print dialog (exit 2)."""
import pathlib
import shutil
import ssl
import subprocess
import tempfile
import unittest

from label_server import Answer
from test_label_server_exchange import TEMPLATE, ServedJobCase

# Where Debian's ca-certificates takes local authorities from.
LOCAL_CAS = pathlib.Path("/usr/local/share/ca-certificates")
NO_DISPLAY_EXIT = 2


def openssl(*args, cwd):
    subprocess.run(["openssl", *args], cwd=cwd, check=True, capture_output=True)


def make_authority(folder, name):
    """A certificate authority of our own: (certificate, key) paths."""
    openssl("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj",
            "/CN=%s" % name, "-keyout", name + ".key", "-out", name + ".crt", cwd=folder)
    return folder / (name + ".crt"), folder / (name + ".key")


def make_server_certificate(folder, authority, name="localhost"):
    """A certificate for `name`, 127.0.0.1 and ::1, signed by `authority`: (certificate, key)."""
    ca_crt, ca_key = authority
    (folder / "san.ext").write_text(
        "subjectAltName=DNS:%s,IP:127.0.0.1,IP:::1\n" % name, encoding="ascii")
    openssl("req", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=%s" % name,
            "-keyout", "server.key", "-out", "server.csr", cwd=folder)
    openssl("x509", "-req", "-in", "server.csr", "-CA", str(ca_crt), "-CAkey", str(ca_key),
            "-CAcreateserial", "-days", "2", "-extfile", "san.ext", "-out", "server.crt",
            cwd=folder)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(folder / "server.crt", folder / "server.key")
    return context


def update_trust_store():
    subprocess.run(["update-ca-certificates", "--fresh"], check=True, capture_output=True)


def trust(authority):
    """Puts `authority` into the desk's trust store; returns what takes it out again."""
    installed = LOCAL_CAS / ("quenlap-test-%s" % authority[0].name)
    LOCAL_CAS.mkdir(parents=True, exist_ok=True)
    shutil.copy(authority[0], installed)
    update_trust_store()

    def untrust():
        installed.unlink(missing_ok=True)
        update_trust_store()
    return untrust


class AddressTest(ServedJobCase):
    def test_an_ipv6_label_server(self):
        server = self.serve(host="::1")
        code, _, err = self.run_job("lbl://[::1]:%d/7/label.fr3?userid=jdoe" % server.port)
        self.assertEqual(code, NO_DISPLAY_EXIT, err)
        self.assertEqual([r.target for r in server.requests],
                         ["/morvik/tools/label/label.fr3", "/morvik/tools/label/?userid=jdoe&id=7"])
        self.assertEqual({r.header("Host") for r in server.requests}, {"[::1]:%d" % server.port})
        self.assertEqual((self.app.folder / "label.fr3").read_bytes(), TEMPLATE)

    def test_a_refused_ipv6_connection_names_the_server_in_brackets(self):
        server = self.serve(host="::1")
        port = server.port
        server.stop()
        code, _, err = self.run_job("lbl://[::1]:%d/7/label.fr3" % port)
        self.assertEqual(code, 1, err)
        self.assertEqual(err, "quenlap: Socket Error # 111\r\nConnection refused.\n"
                              "quenlap: While downloading the label template label.fr3 from "
                              "[::1]:%d.\n" % port)


class HttpsTest(ServedJobCase):
    """The test's own certificate authority is in the desk's trust store while these run."""

    @classmethod
    def setUpClass(cls):
        cls.folder = pathlib.Path(tempfile.mkdtemp(prefix="quenlap-tls-"))
        cls.trusted = make_authority(cls.folder, "quenlap-test-ca")
        stranger = cls.folder / "stranger"
        stranger.mkdir()
        cls.untrusted = make_authority(stranger, "quenlap-stranger-ca")
        cls.good = make_server_certificate(cls.folder, cls.trusted)
        cls.bad = make_server_certificate(stranger, cls.untrusted)
        cls.untrust = trust(cls.trusted)

    @classmethod
    def tearDownClass(cls):
        cls.untrust()
        shutil.rmtree(cls.folder, ignore_errors=True)

    def redirecting_to(self, secure, status="301 Moved Permanently"):
        """A plain server that sends every request on to `secure`, on the same host name."""
        def answer(request):
            location = "https://localhost:%d%s" % (secure.port, request.target)
            return Answer(status, (("Location", location),), b"moved")
        return self.serve(answer)

    def test_a_redirect_to_https_on_the_same_host_is_followed(self):
        secure = self.serve(tls=self.good)
        for status in ("301 Moved Permanently", "302 Found", "307 Temporary Redirect",
                       "308 Permanent Redirect"):
            with self.subTest(status=status):
                secure.requests.clear()
                front = self.redirecting_to(secure, status)
                code, _, err = self.run_job(
                    "lbl://localhost:%d/7/label.fr3?userid=j%%20doe" % front.port)
                self.assertEqual(code, NO_DISPLAY_EXIT, err)
                self.assertEqual([r.target for r in front.requests],
                                 ["/morvik/tools/label/label.fr3",
                                  "/morvik/tools/label/?userid=j%20doe&id=7"])
                self.assertEqual([r.target for r in secure.requests],
                                 ["/morvik/tools/label/label.fr3",
                                  "/morvik/tools/label/?userid=j%20doe&id=7"])
                self.assertEqual(secure.requests[0].header("Host"), "localhost:%d" % secure.port)
                self.assertEqual((self.app.folder / "label.fr3").read_bytes(), TEMPLATE)

    def test_a_certificate_that_does_not_verify_gets_nothing(self):
        stranger = self.serve(tls=self.bad)
        front = self.redirecting_to(stranger)
        code, _, err = self.run_job("lbl://localhost:%d/7/label.fr3" % front.port)
        self.assertEqual(code, 1, err)
        self.assertIn("quenlap: The label server's certificate does not verify for localhost, so "
                      "nothing was sent to it.", err)
        self.assertIn("The certificate is NOT trusted. The certificate issuer is unknown.\n", err)
        self.assertEqual(stranger.requests, [])
        self.assertFalse((self.app.folder / "label.fr3").exists())


if __name__ == "__main__":
    unittest.main()
