#!/usr/bin/python3
"""brisko-cli as scripts use it: usage, exit statuses and the JSON lines of "dump".

Usage: check_cli.py BRISKO_CLI
"""

import hashlib
import json
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

CLI = None
TIMEOUT_SECONDS = 60

MESSAGE = (
    b'From: "Alice Example" <alice@example.com>\r\n'
    b"To: Bob <bob@example.org>, carol@example.net\r\n"
    b"Cc: Dave <dave@example.com>\r\n"
    b"Subject: =?utf-8?Q?Gr=C3=BC=C3=9Fe?=\r\n"
    b"X-Priority: 1\r\n"
    b"Return-Receipt-To: <alice@example.com>\r\n"
    b"MIME-Version: 1.0\r\n"
    b'Content-Type: multipart/mixed; boundary="b1"\r\n'
    b"\r\n"
    b"--b1\r\n"
    b'Content-Type: text/plain; charset="utf-8"\r\n'
    b"Content-Transfer-Encoding: quoted-printable\r\n"
    b"\r\n"
    b"Hello Bob,\r\n"
    b"Gr=C3=BC=C3=9Fe\r\n"
    b"--b1\r\n"
    b'Content-Type: application/octet-stream; name="data.bin"\r\n'
    b"Content-Transfer-Encoding: base64\r\n"
    b"\r\n"
    b"AAEC/w==\r\n"
    b"--b1--\r\n"
)
# An invalid character in a base64 body is no structure fault the reader could work
# around: the reading raises.
BROKEN_BASE64 = (
    b"From: Alice <alice@example.com>\r\n"
    b"MIME-Version: 1.0\r\n"
    b"Content-Type: text/plain\r\n"
    b"Content-Transfer-Encoding: base64\r\n"
    b"\r\n"
    b"AA*A\r\n"
)
# A boundary that never comes: the reader keeps the message whole instead of failing.
NO_BOUNDARY = (
    b"From: Alice <alice@example.com>\r\n"
    b"MIME-Version: 1.0\r\n"
    b'Content-Type: multipart/mixed; boundary="missing"\r\n'
    b"\r\n"
    b"text\r\n"
)
FIELDS = {"file", "error", "sender", "to", "cc", "bcc", "subject", "priority", "return_receipt",
          "content_type", "encoding", "charset", "body_charset", "headers", "body_lines",
          "body_text_sha256", "attachments"}
ATTACHMENT_FIELDS = {"name", "content_type", "encoding", "size", "sha256", "text_sha256"}


def sha256(data):
    return hashlib.sha256(data).hexdigest()


def run(*args):
    return subprocess.run([CLI, *args], capture_output=True, timeout=TIMEOUT_SECONDS)


class Usage(unittest.TestCase):
    def test_help_lists_the_commands(self):
        result = run("--help")
        self.assertEqual(result.returncode, 0)
        self.assertIn(b"dump FILE", result.stdout)

    def test_bad_usage_exits_with_2_and_shows_usage(self):
        cases = {"no arguments": [], "unknown command": ["frobnicate"], "dump without files": ["dump"]}
        for name, args in cases.items():
            with self.subTest(name):
                result = run(*args)
                self.assertEqual(result.returncode, 2)
                self.assertEqual(result.stdout, b"")
                self.assertIn(b"Usage: brisko-cli", result.stderr)


class Dump(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.addCleanup(self.folder.cleanup)

    def write(self, name, data):
        path = Path(self.folder.name) / name
        path.write_bytes(data)
        return str(path)

    def dump(self, *files):
        result = run("dump", *files)
        lines = [json.loads(line) for line in result.stdout.decode("utf-8").splitlines()]
        self.assertEqual([line["file"] for line in lines], list(files))
        for line in lines:
            self.assertEqual(set(line), FIELDS)
        return result.returncode, lines

    def test_a_message_gives_its_fields(self):
        path = self.write("good.eml", MESSAGE)
        status, [line] = self.dump(path)
        self.assertEqual(status, 0)
        self.assertIsNone(line["error"])
        self.assertEqual(line["sender"], {"name": "Alice Example", "address": "alice@example.com"})
        self.assertEqual(line["to"], [{"name": "Bob", "address": "bob@example.org"},
                                      {"name": "", "address": "carol@example.net"}])
        self.assertEqual(line["cc"], [{"name": "Dave", "address": "dave@example.com"}])
        self.assertEqual(line["bcc"], [])
        self.assertEqual(line["subject"], "Grüße")
        self.assertEqual((line["priority"], line["return_receipt"]), (2, True))
        self.assertEqual((line["content_type"], line["encoding"]), ("multipart/mixed", "MIME"))
        self.assertEqual(line["body_charset"], "utf-8")
        self.assertEqual(line["headers"], 8)
        self.assertEqual(line["body_lines"], 2)
        self.assertEqual(line["body_text_sha256"], sha256("Hello Bob,\nGrüße".encode()))
        [attachment] = line["attachments"]
        self.assertEqual(set(attachment), ATTACHMENT_FIELDS)
        data = b"\x00\x01\x02\xff"
        self.assertEqual(attachment, {"name": "data.bin", "content_type": "application/octet-stream",
                                      "encoding": 1, "size": 4, "sha256": sha256(data),
                                      "text_sha256": sha256(data)})

    def test_a_missing_file_is_an_open_error(self):
        status, [line] = self.dump(str(Path(self.folder.name) / "missing.eml"))
        self.assertEqual(status, 1)
        self.assertEqual(line["error"]["class"], "EFOpenError")
        self.assertTrue(line["error"]["message"])

    def test_a_reading_that_raises_keeps_what_was_read(self):
        status, [line] = self.dump(self.write("broken.eml", BROKEN_BASE64))
        self.assertEqual(status, 1)
        self.assertEqual(line["error"], {"class": "EInOutError", "message": "Invalid Character"})
        self.assertEqual(line["sender"]["address"], "alice@example.com")

    def test_a_message_the_reader_cannot_follow_is_kept_whole(self):
        status, [line] = self.dump(self.write("damaged.eml", NO_BOUNDARY))
        self.assertEqual(status, 0)
        self.assertIsNone(line["error"])
        self.assertEqual([(a["name"], a["sha256"]) for a in line["attachments"]],
                         [("original.eml", sha256(NO_BOUNDARY))])

    def test_one_failure_among_several_files_exits_with_1(self):
        good = self.write("good.eml", MESSAGE)
        missing = str(Path(self.folder.name) / "missing.eml")
        status, lines = self.dump(good, missing, good)
        self.assertEqual(status, 1)
        self.assertEqual([line["error"] is None for line in lines], [True, False, True])


if __name__ == "__main__":
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    CLI = sys.argv.pop(1)
    unittest.main(verbosity=2)
