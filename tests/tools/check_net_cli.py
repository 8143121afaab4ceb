#!/usr/bin/python3
"""brisko-cli's network commands against the real servers of the net_servers fixture: the
private Dovecot POP3 server and the SMTP sink (tests/net/servers). BRISKO_NET_SERVERS names
the folder that holds their dovecot.env and smtp.env.

Usage: check_net_cli.py BRISKO_CLI
"""

import json
import os
import socket
import subprocess
import sys
import tempfile
import threading
import unittest
from pathlib import Path

CLI = None
SCRIPTS = Path(__file__).resolve().parent.parent / "net" / "servers"
TIMEOUT_SECONDS = 60

PLAIN = (
    b'From: "Alice Example" <alice@example.com>\r\n'
    b"To: Bob <bob@example.org>\r\n"
    b"Subject: Plain words\r\n"
    b"Date: Mon, 4 Mar 2024 10:00:00 +0100\r\n"
    b"\r\n"
    b"Hello Bob,\r\n"
    b"see you.\r\n"
)
# A line holding a single "." would end the transfer if the server's stuffing were not undone.
DOTS = (
    b"From: carol@example.net\r\n"
    b"To: dave@example.com\r\n"
    b"Subject: Dots\r\n"
    b"\r\n"
    b"above\r\n"
    b".\r\n"
    b"..\r\n"
    b".leading dot\r\n"
    b"below\r\n"
)
ENCODED = (
    b"From: =?utf-8?Q?J=C3=BCrgen?= <juergen@example.de>\r\n"
    b"To: erin@example.org\r\n"
    b"Subject: =?utf-8?Q?Gr=C3=BC=C3=9Fe?=\r\n"
    b"MIME-Version: 1.0\r\n"
    b'Content-Type: multipart/mixed; boundary="b1"\r\n'
    b"\r\n"
    b"--b1\r\n"
    b'Content-Type: text/plain; charset="utf-8"\r\n'
    b"Content-Transfer-Encoding: 8bit\r\n"
    b"\r\n"
    b"Gr\xc3\xbc\xc3\x9fe aus Z\xc3\xbcrich\r\n"
    b"--b1\r\n"
    b'Content-Type: application/octet-stream; name="data.bin"\r\n'
    b"Content-Transfer-Encoding: base64\r\n"
    b"\r\n"
    b"AAEC/w==\r\n"
    b"--b1--\r\n"
)
MAILBOX = [PLAIN, DOTS, ENCODED]
LISTED = [("alice@example.com", "Plain words"), ("carol@example.net", "Dots"),
          ("juergen@example.de", "Grüße")]


def read_env(name):
    folder = os.environ.get("BRISKO_NET_SERVERS")
    if not folder:
        raise RuntimeError("BRISKO_NET_SERVERS is not set: run this test through ctest (fixture net_servers)")
    path = Path(folder) / name
    if not path.is_file():
        raise RuntimeError(f"{path} is missing: the servers of the net_servers fixture are not running")
    return dict(line.split("=", 1) for line in path.read_text().splitlines() if "=" in line)


def script(name, *args):
    subprocess.run([str(SCRIPTS / name), *map(str, args)], check=True, capture_output=True,
                   timeout=TIMEOUT_SECONDS)


def run(*args, password=None, env=None):
    environment = dict(os.environ if env is None else env)
    environment.pop("BRISKO_PASSWORD", None)
    if password is not None:
        environment["BRISKO_PASSWORD"] = password
    # A session of its own has no terminal to prompt on.
    return subprocess.run([CLI, *map(str, args)], capture_output=True, stdin=subprocess.DEVNULL,
                          env=environment, start_new_session=True, timeout=TIMEOUT_SECONDS)


class Pop3(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.server = read_env("dovecot.env")

    def setUp(self):
        self.folder = Path(tempfile.mkdtemp())
        self.addCleanup(subprocess.run, ["rm", "-rf", str(self.folder)])
        script("dovecot.sh", "clear", os.environ["BRISKO_NET_SERVERS"])
        files = []
        for number, data in enumerate(MAILBOX, 1):
            path = self.folder / f"loaded{number}.eml"
            path.write_bytes(data)
            files.append(path)
        script("dovecot.sh", "load", os.environ["BRISKO_NET_SERVERS"], *files)

    def pop3(self, verb, *args, password=None):
        server = self.server
        return run("pop3", verb, "--host", server["DOVECOT_HOST"], "--port", server["DOVECOT_PORT"],
                   "--user", server["DOVECOT_USER"], "--timeout", "20", *args,
                   password=server["DOVECOT_PASSWORD"] if password is None else password)

    def listed(self):
        result = self.pop3("list")
        self.assertEqual(result.returncode, 0, result.stderr)
        return [line.split("\t") for line in result.stdout.decode("utf-8").splitlines()]

    def test_list_gives_number_size_sender_and_subject(self):
        expected = [[str(n), str(len(data)), sender, subject]
                    for n, (data, (sender, subject)) in enumerate(zip(MAILBOX, LISTED), 1)]
        self.assertEqual(self.listed(), expected)

    def test_list_gives_header_text_as_utf8_on_one_line(self):
        # Raw Latin-1 bytes read as the display reads them; a line break or a tab that a header
        # decodes to would otherwise break the line or add a field.
        data = (b"From: frank@example.org\r\n"
                b"Subject: Fr\xf6sche =?utf-8?Q?und=0AM=C3=A4use=09hier?=\r\n"
                b"\r\n"
                b"body\r\n")
        path = self.folder / "eightbit.eml"
        path.write_bytes(data)
        script("dovecot.sh", "clear", os.environ["BRISKO_NET_SERVERS"])
        script("dovecot.sh", "load", os.environ["BRISKO_NET_SERVERS"], path)
        self.assertEqual(self.listed(), [["1", str(len(data)), "frank@example.org", "Fr\u00f6sche und M\u00e4use hier"]])

    def test_fetch_files_every_message_exactly_as_loaded(self):
        out = self.folder / "out"
        result = self.pop3("fetch", "--out", out)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(sorted(p.name for p in out.iterdir()), ["1.eml", "2.eml", "3.eml"])
        for number, data in enumerate(MAILBOX, 1):
            with self.subTest(message=number):
                self.assertEqual((out / f"{number}.eml").read_bytes(), data)
        self.assertEqual(len(self.listed()), len(MAILBOX), "fetch without --delete keeps the messages")

    def test_fetch_with_delete_empties_the_mailbox(self):
        out = self.folder / "out"
        result = self.pop3("fetch", "--out", out, "--delete")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual([(out / f"{n}.eml").read_bytes() for n in (1, 2, 3)], MAILBOX)
        self.assertEqual(self.listed(), [])

    def test_delete_removes_the_named_messages(self):
        result = self.pop3("delete", "1", "3")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(self.listed(), [["1", str(len(DOTS)), *LISTED[1]]])

    def test_a_failed_delete_removes_nothing(self):
        # No QUIT after the failure, so the server forgets the deletion already marked.
        result = self.pop3("delete", "1", "9")
        self.assertEqual(result.returncode, 1)
        self.assertIn(b"No message 9", result.stderr)
        self.assertEqual(len(self.listed()), len(MAILBOX))

    def test_wrong_password_exits_1_with_the_servers_refusal(self):
        for verb, args in (("list", []), ("fetch", ["--out", self.folder / "out"])):
            with self.subTest(verb):
                result = self.pop3(verb, *args, password="not-the-password")
                self.assertEqual(result.returncode, 1)
                self.assertEqual(result.stdout, b"")
                self.assertIn(b"-ERR", result.stderr)
        self.assertFalse((self.folder / "out").exists() and any((self.folder / "out").iterdir()))

    def test_without_password_and_terminal_exits_2(self):
        server = self.server
        result = run("pop3", "list", "--host", server["DOVECOT_HOST"], "--port", server["DOVECOT_PORT"],
                     "--user", server["DOVECOT_USER"])
        self.assertEqual(result.returncode, 2)
        self.assertIn(b"BRISKO_PASSWORD", result.stderr)

    def test_bad_usage_exits_2(self):
        server = self.server
        port = ["--port", server["DOVECOT_PORT"]]
        user = ["--user", server["DOVECOT_USER"]]
        cases = {
            "no --host": ["pop3", "list", *port, *user],
            "no --user": ["pop3", "list", "--host", server["DOVECOT_HOST"], *port],
            "fetch without --out": ["pop3", "fetch", "--host", server["DOVECOT_HOST"], *port, *user],
            "password on the command line": ["pop3", "list", "--host", server["DOVECOT_HOST"], *port, *user,
                                             "--password", server["DOVECOT_PASSWORD"]],
            "delete without numbers": ["pop3", "delete", "--host", server["DOVECOT_HOST"], *port, *user],
            "delete of no number": ["pop3", "delete", "--host", server["DOVECOT_HOST"], *port, *user, "0"],
        }
        for name, args in cases.items():
            with self.subTest(name):
                result = run(*args, password=server["DOVECOT_PASSWORD"])
                self.assertEqual(result.returncode, 2)
                self.assertEqual(result.stdout, b"")
                self.assertIn(b"Usage: brisko-cli", result.stderr)
        self.assertEqual(len(self.listed()), len(MAILBOX))


def tls_environment(authority="ca.pem"):
    """The environment in which the client trusts only this authority of the fixture's
    certificates (make_certs.sh)."""
    certs = Path(os.environ["BRISKO_NET_SERVERS"]) / "certs"
    return dict(os.environ, SSL_CERT_FILE=str(certs / authority), SSL_CERT_DIR=str(certs / "none"))


def fingerprint(name):
    certs = Path(os.environ["BRISKO_NET_SERVERS"]) / "certs"
    return (certs / f"{name}.fingerprint").read_text().strip()


class Pop3OverTls(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.server = read_env("dovecot.env")

    def setUp(self):
        self.folder = Path(tempfile.mkdtemp())
        self.addCleanup(subprocess.run, ["rm", "-rf", str(self.folder)])
        script("dovecot.sh", "clear", os.environ["BRISKO_NET_SERVERS"])
        path = self.folder / "loaded.eml"
        path.write_bytes(PLAIN)
        script("dovecot.sh", "load", os.environ["BRISKO_NET_SERVERS"], path)

    def fetch(self, security, port, *args, authority="ca.pem"):
        out = self.folder / f"out-{security}-{len(list(self.folder.iterdir()))}"
        result = run("pop3", "fetch", "--host", self.server["DOVECOT_HOST"], "--port", port,
                     f"--{security}", "--user", self.server["DOVECOT_USER"], "--timeout", "20",
                     "--out", out, *args, password=self.server["DOVECOT_PASSWORD"],
                     env=tls_environment(authority))
        return result, out

    def test_fetch_over_pop3s_and_stls(self):
        for security, port in (("tls", self.server["DOVECOT_TLS_PORT"]), ("starttls", self.server["DOVECOT_PORT"])):
            with self.subTest(security):
                result, out = self.fetch(security, port)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertEqual((out / "1.eml").read_bytes(), PLAIN)

    def test_an_untrusted_certificate_is_refused_without_a_question_unless_given(self):
        port = self.server["DOVECOT_TLS_PORT"]
        result, out = self.fetch("tls", port, authority="otherca.pem")
        self.assertEqual(result.returncode, 1)
        self.assertIn(b"issuer not trusted", result.stderr)
        self.assertIn(fingerprint("good").encode(), result.stderr)
        self.assertFalse(out.exists())
        result, out = self.fetch("tls", port, "--trust", fingerprint("good"), authority="otherca.pem")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual((out / "1.eml").read_bytes(), PLAIN)


class Smtp(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.server = read_env("smtp.env")

    def setUp(self):
        self.folder = Path(tempfile.mkdtemp())
        self.addCleanup(subprocess.run, ["rm", "-rf", str(self.folder)])
        script("smtp_sink.sh", "clear", os.environ["BRISKO_NET_SERVERS"])

    def write(self, name, data):
        path = self.folder / name
        path.write_bytes(data)
        return path

    def send(self, *files):
        return run("smtp", "send", "--host", self.server["SMTP_HOST"], "--port", self.server["SMTP_PORT"],
                   "--timeout", "20", *files)

    def stored(self):
        sink = Path(self.server["SMTP_SINK"])
        messages = []
        for number in range(1, len(list(sink.glob("*.envelope"))) + 1):
            envelope = {"rcpt_to": []}
            for line in (sink / f"{number}.envelope").read_text().splitlines():
                key, value = line.split(": ", 1)
                if key == "rcpt_to":
                    envelope["rcpt_to"].append(value)
                else:
                    envelope[key] = value
            messages.append((envelope, (sink / f"{number}.eml").read_bytes()))
        return messages

    def model(self, path):
        result = run("dump", path)
        self.assertEqual(result.returncode, 0, result.stderr)
        model = json.loads(result.stdout)
        # The writer names the charsets it uses and writes its own set of header lines.
        for name in ("file", "headers", "charset", "body_charset"):
            del model[name]
        return model

    def test_each_file_goes_to_its_own_sender_and_recipients(self):
        copies = self.write("copies.eml", b"From: Frank <frank@example.com>\r\n"
                                          b"To: grace@example.org, heidi@example.net\r\n"
                                          b"Cc: ivan@example.com\r\n"
                                          b"Bcc: judy@example.org\r\n"
                                          b"Subject: Copies\r\n\r\nfor all of you\r\n")
        files = [self.write("plain.eml", PLAIN), self.write("dots.eml", DOTS), copies,
                 self.write("encoded.eml", ENCODED)]
        result = self.send(*files)
        self.assertEqual(result.returncode, 0, result.stderr)
        stored = self.stored()
        self.assertEqual([(e["mail_from"], e["rcpt_to"]) for e, _ in stored], [
            ("alice@example.com", ["bob@example.org"]),
            ("carol@example.net", ["dave@example.com"]),
            ("frank@example.com", ["grace@example.org", "heidi@example.net", "ivan@example.com", "judy@example.org"]),
            ("juergen@example.de", ["erin@example.org"]),
        ])
        self.assertTrue(all(e["helo"] for e, _ in stored), "one HELO with the machine's name")
        # What arrives reads as the file that was sent; only the blind copy leaves the text.
        for path, (_, text) in zip(files, stored):
            with self.subTest(path.name):
                arrived = self.write("arrived-" + path.name, text)
                expected = self.model(path)
                expected["bcc"] = []
                self.assertEqual(self.model(arrived), expected)
        self.assertNotIn(b"judy@example.org", stored[2][1])
        self.assertIn(b"\r\nabove\r\n.\r\n..\r\n.leading dot\r\nbelow\r\n", stored[1][1])

    def test_authenticated_sends_over_starttls_and_smtps(self):
        path = self.write("plain.eml", PLAIN)
        env = dict(tls_environment(), BRISKO_SMTP_PASSWORD=self.server["SMTP_PASSWORD"])
        for security, port in (("starttls", self.server["SMTP_STARTTLS_PORT"]), ("tls", self.server["SMTP_TLS_PORT"])):
            with self.subTest(security):
                result = run("smtp", "send", "--host", self.server["SMTP_HOST"], "--port", port, f"--{security}",
                             "--user", self.server["SMTP_USER"], "--timeout", "20", path, env=env)
                self.assertEqual(result.returncode, 0, result.stderr)
        stored = self.stored()
        self.assertEqual([e.get("auth") for e, _ in stored], [self.server["SMTP_USER"]] * 2)
        for _, text in stored:
            self.assertIn(b"Subject: Plain words\r\n", text)
            self.assertIn(b"\r\nHello Bob,\r\nsee you.\r\n", text)

    def test_a_file_that_cannot_be_read_is_skipped_and_reported(self):
        missing = self.folder / "missing.eml"
        result = self.send(self.write("plain.eml", PLAIN), missing, self.write("dots.eml", DOTS))
        self.assertEqual(result.returncode, 1)
        self.assertIn(str(missing).encode(), result.stderr)
        self.assertEqual([e["mail_from"] for e, _ in self.stored()], ["alice@example.com", "carol@example.net"])

    def test_a_refused_recipient_exits_1_with_the_servers_reply(self):
        refused = self.write("refused.eml", b"From: alice@example.com\r\nTo: refuse@example.org\r\n"
                                            b"Subject: No\r\n\r\ntext\r\n")
        result = self.send(refused)
        self.assertEqual(result.returncode, 1)
        self.assertIn(b"550", result.stderr)
        self.assertEqual(self.stored(), [])

    def test_bad_usage_exits_2(self):
        plain = self.write("plain.eml", PLAIN)
        cases = {
            "no --host": ["smtp", "send", "--port", self.server["SMTP_PORT"], plain],
            "no files": ["smtp", "send", "--host", self.server["SMTP_HOST"], "--port", self.server["SMTP_PORT"]],
            "unknown verb": ["smtp", "post", "--host", self.server["SMTP_HOST"], plain],
        }
        for name, args in cases.items():
            with self.subTest(name):
                result = run(*args)
                self.assertEqual(result.returncode, 2)
                self.assertIn(b"Usage: brisko-cli", result.stderr)
        self.assertEqual(self.stored(), [])


class ScriptedServer:
    """A server on loopback that plays one dialogue: each step reads one command line and
    checks its start, then sends the reply; afterwards it keeps every line the client still
    sends until the client closes."""

    def __init__(self, greeting, steps):
        self.listener = socket.create_server(("127.0.0.1", 0))
        self.port = self.listener.getsockname()[1]
        self.greeting = greeting
        self.steps = steps
        self.lines = []
        self.errors = []
        self.thread = threading.Thread(target=self.run, daemon=True)
        self.thread.start()

    def run(self):
        self.listener.settimeout(TIMEOUT_SECONDS)
        connection, _ = self.listener.accept()
        connection.settimeout(TIMEOUT_SECONDS)
        reader = connection.makefile("rb")
        connection.sendall(self.greeting)
        for expected, reply in self.steps:
            line = reader.readline()
            self.lines.append(line.decode("latin-1").rstrip("\r\n"))
            if not line.startswith(expected):
                self.errors.append(f"expected {expected!r}, got {line!r}")
                break
            if expected == b"DATA":
                connection.sendall(b"354 go ahead\r\n")
                while reader.readline() not in (b".\r\n", b""):
                    pass
            connection.sendall(reply)
        while line := reader.readline():
            self.lines.append(line.decode("latin-1").rstrip("\r\n"))
        connection.close()
        self.listener.close()

    def finish(self):
        self.thread.join(TIMEOUT_SECONDS)
        return self.lines


POP3_LOGIN = [(b"USER", b"+OK\r\n"), (b"PASS", b"+OK\r\n")]


class Hostile(unittest.TestCase):
    """Servers that break the protocol: the command must end honestly and delete nothing."""

    def setUp(self):
        self.folder = Path(tempfile.mkdtemp())
        self.addCleanup(subprocess.run, ["rm", "-rf", str(self.folder)])

    def fetch(self, server):
        return run("pop3", "fetch", "--delete", "--host", "127.0.0.1", "--port", server.port, "--user", "u",
                   "--timeout", "20", "--out", self.folder / "out", password="p")

    def test_fetch_ends_a_desynchronised_session_without_quit(self):
        cut = b"Subject: two\r\n\r\n.\r\nthe rest of the message, read as replies\r\n.\r\n"
        server = ScriptedServer(b"+OK ready\r\n", POP3_LOGIN + [
            (b"STAT", b"+OK 2 90\r\n"), (b"CAPA", b"-ERR\r\n"),
            (b"RETR 1", b"+OK 17 octets\r\nSubject: one\r\n\r\n.\r\n"), (b"DELE 1", b"+OK\r\n"),
            (b"RETR 2", b"+OK 70 octets\r\n" + cut)])
        result = self.fetch(server)
        lines = server.finish()
        self.assertEqual(server.errors, [])
        self.assertEqual(result.returncode, 1, result.stderr)
        self.assertNotIn("QUIT", lines)
        self.assertIn(b"no longer match the commands", result.stderr)
        self.assertEqual(sorted(p.name for p in (self.folder / "out").iterdir()), ["1.eml"])

    def test_fetch_refuses_a_stat_reply_without_its_numbers(self):
        server = ScriptedServer(b"+OK ready\r\n", POP3_LOGIN + [(b"STAT", b"+OK 5\r\n")])
        result = self.fetch(server)
        lines = server.finish()
        self.assertEqual(result.returncode, 1, result.stderr)
        self.assertNotIn("QUIT", lines)
        self.assertIn(b"names no message count and size", result.stderr)

    def test_an_accepted_message_is_sent_whatever_quit_gets(self):
        path = self.folder / "plain.eml"
        path.write_bytes(PLAIN)
        server = ScriptedServer(b"220 ready\r\n", [
            (b"HELO", b"250 hello\r\n"), (b"MAIL FROM", b"250 ok\r\n"), (b"RCPT TO", b"250 ok\r\n"),
            (b"DATA", b"250 queued\r\n"), (b"QUIT", b"500 not now\r\n")])
        result = run("smtp", "send", "--host", "127.0.0.1", "--port", server.port, "--timeout", "20", path)
        lines = server.finish()
        self.assertEqual(server.errors, [])
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn(b"sent", result.stderr)
        self.assertEqual(lines.count("QUIT"), 1)


if __name__ == "__main__":
    if len(sys.argv) < 2:
        print(__doc__, file=sys.stderr)
        sys.exit(2)
    CLI = sys.argv.pop(1)
    unittest.main(verbosity=2)
