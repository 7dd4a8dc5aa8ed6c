"""The label job against the web servers clinics put the label server behind: nginx, Apache and
lighttpd, each started here on loopback with a configuration of its own (keep-alive, gzip, ETags
as the server does them), serving the sample template and label records as static files, the
record chosen by the id in the query.

Each server is a row of every test: the job printed on a desk (Xvfb, a CUPS queue that keeps what
it was sent, read back with pdftotext) for every record and the label it is served under, the user
ids the link encodes as the server's own access log has them, and the kept template beside the
program when the server answers 404 or is gone."""
import dataclasses
import http.client
import os
import pathlib
import re
import shutil
import socket
import subprocess
import tempfile
import time
import unittest

from quenlap_e2e import DeskCase, SOURCE_DIR, Installed, finish
from test_label_server_addresses import make_authority, make_server_certificate, trust

SAMPLE = SOURCE_DIR / "tools" / "sample"
TEMPLATE = (SAMPLE / "templates" / "label.fr3").read_bytes()
TEXT = (SAMPLE / "records" / "1001.json").read_text(encoding="utf-8")
NAME = "Jos\u00e9 N\u00fa\u00f1ez P\u00e9rez"
NO_DISPLAY = "Cannot show the print dialog without a display.\n"


@dataclasses.dataclass
class Record:
    id: str
    what: str
    body: bytes
    content_type: str = None  # configured for its file; None: the server's own for .json


# The sample record with the patient's accented names, each served at
# /morvik/tools/label/?userid=...&id=<id> from /records/<id>.json.
RECORDS = [
    Record("1001", "UTF-8", TEXT.encode("utf-8")),
    Record("1002", "UTF-8 after a byte-order mark", b"\xef\xbb\xbf" + TEXT.encode("utf-8")),
    Record("1003", "UTF-8 labelled Latin-1", TEXT.encode("utf-8"),
           "application/json; charset=iso-8859-1"),
    Record("1004", "UTF-8 as HTML", TEXT.encode("utf-8"), "text/html"),
    Record("1005", "UTF-8 as plain text", TEXT.encode("utf-8"), "text/plain"),
    Record("1006", "UTF-8 as bytes", TEXT.encode("utf-8"), "application/octet-stream"),
    Record("1007", "Latin-1", TEXT.encode("latin-1"), "application/json; charset=iso-8859-1"),
]
# A combined-format access log line: the request line as received and the status.
LOGGED = re.compile(r'"GET (\S+) HTTP/1\.1" (\d{3}) ')


def free_port(host):
    family = socket.AF_INET6 if ":" in host else socket.AF_INET
    with socket.socket(family) as probe:
        probe.bind((host, 0))
        return probe.getsockname()[1]


class WebServer:
    """A server of one kind, on `listen` (a loopback address) and a free port, with its
    configuration, documents and logs in a scratch folder. Its workers run as www-data, as the
    packages run them, so the folder is readable by all."""

    def __init__(self, listen="127.0.0.1"):
        if not shutil.which(self.program):
            raise AssertionError("%s is not installed (scripts/setup installs it)" % self.program)
        self.listen = listen
        self.port = free_port(listen)
        self.folder = pathlib.Path(tempfile.mkdtemp(prefix="quenlap-%s-" % self.name))
        os.chmod(self.folder, 0o755)
        self.root = self.folder / "htdocs"
        self.template = self.root / "morvik" / "tools" / "label" / "label.fr3"
        self.template.parent.mkdir(parents=True)
        self.template.write_bytes(TEMPLATE)
        (self.root / "records").mkdir()
        for record in RECORDS:
            (self.root / "records" / (record.id + ".json")).write_bytes(record.body)
        # The logs' folder is the workers' own, as the packages make it (lighttpd writes its logs
        # as www-data).
        self.logs = self.folder / "logs"
        self.logs.mkdir()
        if os.geteuid() == 0:
            shutil.chown(self.logs, "www-data", "www-data")
        self.access_log = self.logs / "access.log"
        config = self.folder / "server.conf"
        config.write_text(self.config())
        self.output = open(self.folder / "output.log", "wb")
        self.process = subprocess.Popen(self.command(config), stdin=subprocess.DEVNULL,
                                        stdout=self.output, stderr=self.output,
                                        start_new_session=True)
        deadline = time.monotonic() + 20
        while not self.accepts():
            if time.monotonic() > deadline or self.process.poll() is not None:
                errors = self.errors()
                self.remove()
                raise RuntimeError("%s did not start: %s" % (self.name, errors))
            time.sleep(0.1)

    @property
    def host(self):
        return "[%s]" % self.listen if ":" in self.listen else self.listen

    def accepts(self):
        try:
            socket.create_connection((self.listen, self.port), timeout=1).close()
            return True
        except OSError:
            return False

    def errors(self):
        return "".join(p.read_text(errors="replace") for p in
                       (self.folder / "output.log", self.logs / "error.log") if p.exists())

    def fill(self, config, **more):
        """The configuration text with the server's folders, address and port filled in."""
        return config.format(d=self.folder, logs=self.logs, root=self.root, host=self.host,
                             port=self.port, **more)

    def link(self, rest):
        return "lbl://%s:%d/%s" % (self.host, self.port, rest)

    def get(self, target, headers=None):
        """What the server answers a plain client: (status, headers, body)."""
        connection = http.client.HTTPConnection(self.listen, self.port, timeout=20)
        try:
            connection.request("GET", target, headers=headers or {})
            response = connection.getresponse()
            return response.status, response.headers, response.read()
        finally:
            connection.close()

    def logged(self):
        """(request target, status) of every request in the server's access log."""
        return LOGGED.findall(self.access_log.read_text(encoding="latin-1"))

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            self.process.wait(timeout=20)

    def remove(self):
        self.stop()
        self.output.close()
        shutil.rmtree(self.folder, ignore_errors=True)


class Nginx(WebServer):
    name = program = "nginx"

    def command(self, config):
        return ["nginx", "-c", str(config), "-p", str(self.folder)]

    def config(self):
        types = "".join('    location = /records/%s.json { types {} default_type "%s"; }\n'
                        % (r.id, r.content_type) for r in RECORDS if r.content_type)
        return self.fill("""daemon off;
user www-data;
worker_processes 1;
pid {d}/nginx.pid;
error_log {logs}/error.log;
events {{ worker_connections 64; }}
http {{
  include /etc/nginx/mime.types;
  default_type application/octet-stream;
  access_log {logs}/access.log combined;
  client_body_temp_path {d}/body;
  proxy_temp_path {d}/proxy;
  fastcgi_temp_path {d}/fastcgi;
  uwsgi_temp_path {d}/uwsgi;
  scgi_temp_path {d}/scgi;
  keepalive_timeout 65;
  gzip on;
  gzip_types text/plain application/json;
  etag on;
  server {{
    listen {host}:{port};
    root {root};
    location = /morvik/tools/label/ {{ rewrite ^ /records/$arg_id.json last; }}
{types}  }}
}}
""", types=types)


class Apache(WebServer):
    name = "apache"
    program = "apache2"
    MODULES = ("mpm_event", "authz_core", "mime", "rewrite", "filter", "deflate")

    def command(self, config):
        return ["apache2", "-f", str(config), "-DFOREGROUND"]

    def config(self):
        modules = "".join("LoadModule %s_module /usr/lib/apache2/modules/mod_%s.so\n" % (m, m)
                          for m in self.MODULES)
        types = "".join('<Files "%s.json">\n  ForceType "%s"\n</Files>\n' % (r.id, r.content_type)
                        for r in RECORDS if r.content_type)
        return modules + self.fill("""ServerRoot {d}
ServerName localhost
Listen {host}:{port}
User www-data
Group www-data
PidFile {d}/apache2.pid
DefaultRuntimeDir {d}
Mutex file:{d} default
ErrorLog {logs}/error.log
LogFormat "%h %l %u %t \\"%r\\" %>s %O \\"%{{Referer}}i\\" \\"%{{User-Agent}}i\\"" combined
CustomLog {logs}/access.log combined
TypesConfig /etc/mime.types
KeepAlive On
FileETag MTime Size
AddOutputFilterByType DEFLATE text/html text/plain application/json
DocumentRoot {root}
<Directory {root}>
  Require all granted
</Directory>
RewriteEngine On
RewriteCond %{{QUERY_STRING}} (^|&)id=([^&]*)
RewriteRule ^/morvik/tools/label/$ /records/%2.json [PT]
""") + types


class Lighttpd(WebServer):
    name = program = "lighttpd"

    def command(self, config):
        return ["lighttpd", "-D", "-f", str(config)]

    def config(self):
        types = "".join('$HTTP["url"] == "/records/%s.json" {\n'
                        '  mimetype.assign = (".json" => "%s")\n}\n' % (r.id, r.content_type)
                        for r in RECORDS if r.content_type)
        return self.fill("""server.modules = ("mod_rewrite", "mod_deflate", "mod_accesslog")
server.document-root = "{root}"
server.bind = "{host}"
server.port = {port}
server.username = "www-data"
server.groupname = "www-data"
server.pid-file = "{d}/lighttpd.pid"
server.errorlog = "{logs}/error.log"
accesslog.filename = "{logs}/access.log"
include_shell "/usr/share/lighttpd/create-mime.conf.pl"
deflate.mimetypes = ("text/html", "text/plain", "application/json")
deflate.allowed-encodings = ("gzip")
url.rewrite-once = ("^/morvik/tools/label/\\?(.*&)?id=([^&]*)" => "/records/$2.json")
""") + types


class SecureNginx(Nginx):
    """nginx behind HTTPS, as a clinic moves it: its plain port sends every request on to the
    HTTPS port of the same host with a 301, and the HTTPS port serves the label."""

    def __init__(self, certificate, listen="127.0.0.1"):
        self.certificate = certificate
        self.tls_port = free_port(listen)
        super().__init__(listen)

    def config(self):
        crt, key = self.certificate
        rewrite = "    location = /morvik/tools/label/ { rewrite ^ /records/$arg_id.json last; }\n"
        secure = ("  server {\n    listen %s:%d ssl;\n    ssl_certificate %s;\n"
                  "    ssl_certificate_key %s;\n    ssl_protocols TLSv1.2 TLSv1.3;\n"
                  "    root %s;\n" % (self.host, self.tls_port, crt, key, self.root))
        redirect = "    return 301 https://%s:%d$request_uri;\n" % (self.host, self.tls_port)
        config = super().config()
        assert rewrite in config
        # The HTTPS server gets the plain one's locations; the plain one only redirects.
        return config.replace(rewrite, redirect).replace(
            "  server {\n", secure + rewrite + "  }\n  server {\n", 1)


SERVERS = (Nginx, Apache, Lighttpd)


class WebServersTest(DeskCase):
    def start(self, kind):
        """A server of that kind, stopped and removed afterwards."""
        server = kind()
        self.addCleanup(server.remove)
        return server

    def install(self):
        app = Installed()
        self.addCleanup(app.remove)
        return app

    def print_label(self, app, link):
        """Runs the job on the desk and presses Print; exit code, standard error and the text
        of each page the queue received."""
        self.cups.clear()
        process = app.start("--", link, display=self.x.display)
        wid = self.x.find_window("Print label")
        if wid is None:
            process.kill()
            _, _, err = finish(process)
            self.fail("no print dialog; standard error: " + err)
        self.x.press_until_exit(wid, "Return", process)
        code, _, err = finish(process, timeout=30)
        pages = []
        for pdf, _ in self.cups.jobs():
            text = subprocess.run(["pdftotext", "-layout", str(pdf), "-"], capture_output=True,
                                  text=True, check=True).stdout
            pages += [page for page in text.split("\f") if page.strip()]
        return code, err, pages

    def test_every_record_prints_the_names_exactly(self):
        for kind in SERVERS:
            with self.subTest(server=kind.name):
                server, app = self.start(kind), self.install()
                # The server compresses for a client that asks (the job does not) and tags with
                # ETags.
                _, headers, _ = server.get("/morvik/tools/label/?id=1001",
                                           {"Accept-Encoding": "gzip"})
                self.assertEqual(headers["Content-Encoding"], "gzip")
                self.assertTrue(headers["ETag"])
                for record in RECORDS:
                    with self.subTest(server=kind.name, record=record.what):
                        target = "/morvik/tools/label/?userid=jdoe&id=" + record.id
                        status, headers, body = server.get(target)
                        self.assertEqual(
                            (status, headers["Content-Type"], body),
                            (200, record.content_type or "application/json", record.body),
                            "the server answers as configured")
                        code, err, pages = self.print_label(
                            app, server.link(record.id + "/label.fr3?userid=jdoe"))
                        self.assertEqual(code, 0, err)
                        self.assertEqual(len(pages), 1, pages)
                        self.assertIn(NAME, [line.strip() for line in pages[0].splitlines()])
                self.assertEqual((app.folder / "label.fr3").read_bytes(), TEMPLATE)

    def test_user_ids_reach_the_access_log_percent_encoded(self):
        userids = ("j%20doe", "a%26b", "jos%C3%A9")
        for kind in SERVERS:
            for listen in ("127.0.0.1", "::1"):
                with self.subTest(server=kind.name, listen=listen):
                    self.check_user_ids(kind(listen), userids)

    def check_user_ids(self, server, userids):
        self.addCleanup(server.remove)
        app = self.install()
        for userid in userids:
            code, _, err = app.run("--", server.link("1001/label.fr3?userid=" + userid))
            self.assertEqual(code, 2, err)
            self.assertEqual(err, NO_DISPLAY, "the record was read")
        server.stop()  # the log is whole once the server has stopped
        expected = []
        for userid in userids:
            expected += [("/morvik/tools/label/label.fr3", "200"),
                         ("/morvik/tools/label/?userid=%s&id=1001" % userid, "200")]
        self.assertEqual(server.logged(), expected)

    def test_behind_https_on_a_certificate_the_desk_trusts(self):
        folder = pathlib.Path(tempfile.mkdtemp(prefix="quenlap-tls-"))
        self.addCleanup(shutil.rmtree, folder, True)
        authority = make_authority(folder, "quenlap-clinic-ca")
        make_server_certificate(folder, authority)
        self.addCleanup(trust(authority))
        certificate = (folder / "server.crt", folder / "server.key")
        for listen in ("127.0.0.1", "::1"):
            with self.subTest(listen=listen):
                server = SecureNginx(certificate, listen)
                self.addCleanup(server.remove)
                app = self.install()
                code, err, pages = self.print_label(app, server.link("1003/label.fr3?userid=jdoe"))
                self.assertEqual(code, 0, err)
                self.assertEqual(len(pages), 1, pages)
                self.assertIn(NAME, [line.strip() for line in pages[0].splitlines()])
                server.stop()
                # Each request came to the plain port (301), then to the HTTPS one (200).
                self.assertEqual([status for _, status in server.logged()],
                                 ["301", "200", "301", "200"])

    def test_kept_template_outlives_a_missing_template_and_a_stopped_server(self):
        for kind in SERVERS:
            with self.subTest(server=kind.name):
                server, app = self.start(kind), self.install()
                kept = app.folder / "label.fr3"
                rest = "1001/label.fr3?userid=jdoe"
                code, _, err = app.run("--", server.link(rest))
                self.assertEqual(code, 2, err)
                self.assertEqual(kept.read_bytes(), TEMPLATE)
                # A server of the same kind without the template answers 404 with a page of its
                # own. (lighttpd keeps serving a file removed under it for a moment.)
                bare = self.start(kind)
                bare.template.unlink()
                code, _, err = app.run("--", bare.link(rest))
                self.assertEqual(code, 1, err)
                self.assertIn("quenlap: HTTP/1.1 404 Not Found.\n", err)
                self.assertEqual(kept.read_bytes(), TEMPLATE)
                server.stop()
                code, _, err = app.run("--", server.link(rest))
                self.assertEqual(code, 1, err)
                self.assertIn("quenlap: Socket Error # 111\r\nConnection refused.\n", err)
                self.assertEqual(kept.read_bytes(), TEMPLATE)


if __name__ == "__main__":
    unittest.main()
