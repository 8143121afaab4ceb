#!/usr/bin/python3
"""brisko-cli search: the mail search for scripts, one row text per hit.

Usage: check_search_cli.py BRISKO_CLI
"""

import os
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

CLI = None
TIMEOUT_SECONDS = 60

MESSAGES = {
    "eMails/Postoffice/E1.eml": b"Subject: Invoice\r\n\r\nplain\r\n",
    "eMails/Postoffice/E2.eml": (b"Subject: =?iso-8859-1?q?Gr=FC=DFe?=\r\nContent-Type: text/plain; charset=utf-8\r\n"
                                 b"Content-Transfer-Encoding: quoted-printable\r\n\r\nM=C3=BCller\r\n"),
    "eMails/Archive/2025/old.EML": b"Subject: an invoice\r\n\r\n",
    "eMails/Postoffice/notes.txt": b"invoice",
}


class SearchCommand(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory(prefix="brisko-search-cli-")
        self.home = Path(self.folder.name) / "home"
        for name, data in MESSAGES.items():
            (self.home / name).parent.mkdir(parents=True, exist_ok=True)
            (self.home / name).write_bytes(data)
        self.env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM")}
        self.env["BRISKO_HOME"] = str(self.home)

    def tearDown(self):
        self.folder.cleanup()

    def files(self, *args):
        result = subprocess.run([CLI, "search", *args], env=self.env, capture_output=True, timeout=TIMEOUT_SECONDS,
                                stdin=subprocess.DEVNULL)
        self.assertEqual(result.returncode, 0, result.stderr)
        rows = result.stdout.decode("utf-8").splitlines()
        for row in rows:
            self.assertEqual(len(row.split(";")), 4, row)
        return [row.split(";")[0] + row.split(";")[1] for row in rows]

    def test_every_message_file_for_the_empty_string(self):
        self.assertEqual(self.files(""), ["eMails/Archive/2025/old.EML", "eMails/Postoffice/E1.eml",
                                          "eMails/Postoffice/E2.eml"])

    def test_case_rule_and_decoded_text(self):
        self.assertEqual(self.files("INVOICE"), ["eMails/Archive/2025/old.EML", "eMails/Postoffice/E1.eml"])
        self.assertEqual(self.files("Invoice", "--case"), ["eMails/Postoffice/E1.eml"])
        self.assertEqual(self.files("MÜLLER"), ["eMails/Postoffice/E2.eml"])
        self.assertEqual(self.files("grüße", "--case"), [])
        self.assertEqual(self.files("Grüße", "--case"), ["eMails/Postoffice/E2.eml"])
        self.assertEqual(self.files("Müller", "--raw"), [])

    def test_folder(self):
        rows = self.files("invoice", "--folder", str(self.home / "eMails" / "Archive"))
        self.assertEqual(rows, ["Archive/2025/old.EML"])

    def test_usage(self):
        for args in ([], ["a", "b"], ["a", "--folder", str(self.home / "missing")]):
            result = subprocess.run([CLI, "search", *args], env=self.env, capture_output=True,
                                    timeout=TIMEOUT_SECONDS, stdin=subprocess.DEVNULL)
            self.assertEqual(result.returncode, 2, args)


if __name__ == "__main__":
    CLI = sys.argv.pop(1)
    unittest.main()
