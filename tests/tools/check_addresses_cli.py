#!/usr/bin/python3
"""brisko-cli addresses: list, import (vCard, CSV, list files told apart by content) and
export of the address book in a temporary data root.

Usage: check_addresses_cli.py BRISKO_CLI
"""

import os
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

CLI = None
TIMEOUT_SECONDS = 60

VCARDS = (b"BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Anna Berg\r\nEMAIL:anna@example.com\r\nEND:VCARD\r\n"
          b"BEGIN:VCARD\r\nVERSION:2.1\r\nFN;ENCODING=QUOTED-PRINTABLE;CHARSET=ISO-8859-1:J=FCrgen\r\n"
          b"EMAIL;INTERNET:juergen@example.de\r\nEND:VCARD\r\n")
CSV = b"Name,E-mail Address,Notes\r\nBob Stone,bob@example.com,met 2026\r\nNo Mail,,\r\n"
LIST = b"carl@example.com, Carl\r\ndora@example.com\r\n"


class AddressesCommand(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory(prefix="brisko-addresses-cli-")
        self.root = Path(self.folder.name)
        self.env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM")}
        self.env["BRISKO_HOME"] = str(self.root / "home")
        self.env["BRISKO_REGISTRY"] = str(self.root / "Brisko.registry")

    def tearDown(self):
        self.folder.cleanup()

    def run_cli(self, *args):
        return subprocess.run([CLI, "addresses", *args], env=self.env, capture_output=True, timeout=TIMEOUT_SECONDS,
                              stdin=subprocess.DEVNULL)

    def write(self, name, data):
        path = self.root / name
        path.write_bytes(data)
        return str(path)

    def listed(self):
        result = self.run_cli("list")
        self.assertEqual(result.returncode, 0, result.stderr)
        return result.stdout.decode("utf-8").splitlines()

    def test_every_kind_is_imported_in_table_order_and_a_refused_entry_is_named(self):
        result = self.run_cli("import", self.write("a.vcf", VCARDS), self.write("b.csv", CSV),
                              self.write("c.LST", LIST))
        self.assertEqual(result.returncode, 1)
        self.assertIn("b.csv: row 3 (line 3): the row holds no e-mail address", result.stderr.decode())
        self.assertEqual(self.listed(), ["anna@example.com, Anna Berg", "bob@example.com, Bob Stone",
                                         "carl@example.com, Carl", "dora@example.com, dora@example.com",
                                         "juergen@example.de, J\u00fcrgen"])
        again = self.run_cli("import", str(self.root / "c.LST"))
        self.assertEqual(again.returncode, 0, again.stderr)
        self.assertIn("0 added, 2 already present, 0 refused", again.stdout.decode())

    def test_exports_read_back(self):
        self.run_cli("import", self.write("c.LST", LIST))
        for fmt, name in (("vcard", "out.vcf"), ("csv", "out.csv"), ("lst", "out.LST")):
            result = self.run_cli("export", "--format", fmt, str(self.root / name))
            self.assertEqual(result.returncode, 0, result.stderr)
        self.assertTrue((self.root / "out.vcf").read_bytes().startswith(b"BEGIN:VCARD\r\nVERSION:4.0\r\n"))
        self.assertEqual((self.root / "out.LST").read_bytes(),
                         b"carl@example.com, Carl\r\ndora@example.com, dora@example.com\r\n")
        self.env["BRISKO_HOME"] = str(self.root / "other" / "home")
        for name in ("out.vcf", "out.csv"):
            result = self.run_cli("import", str(self.root / name))
            self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(self.listed(), ["carl@example.com, Carl", "dora@example.com, dora@example.com"])

    def test_bad_usage_and_missing_files(self):
        self.assertEqual(self.run_cli("export", "--format", "xml", "x").returncode, 2)
        self.assertEqual(self.run_cli("import").returncode, 2)
        missing = self.run_cli("import", str(self.root / "missing.vcf"))
        self.assertEqual(missing.returncode, 1)
        self.assertIn("missing.vcf: cannot be read", missing.stderr.decode())


if __name__ == "__main__":
    CLI = sys.argv.pop(1)
    unittest.main()
