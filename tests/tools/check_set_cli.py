#!/usr/bin/python3
"""brisko-cli set: connection sets made, listed, shown and activated by a script, always in a
temporary data root and registry file.

Usage: check_set_cli.py BRISKO_CLI
"""

import os
import stat
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

CLI = None
TIMEOUT_SECONDS = 60


class SetCommands(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory(prefix="brisko-set-cli-")
        self.home = Path(self.folder.name) / "home"
        self.registry = Path(self.folder.name) / "config" / "Brisko.registry"
        self.env = dict(os.environ, BRISKO_HOME=str(self.home), BRISKO_REGISTRY=str(self.registry),
                        BRISKO_PASSWORD="pa=ss word")

    def tearDown(self):
        self.folder.cleanup()

    def run_cli(self, *args):
        return subprocess.run([CLI, "set", *args], env=self.env, capture_output=True, text=True,
                              timeout=TIMEOUT_SECONDS, stdin=subprocess.DEVNULL)

    def test_new_show_list_activate(self):
        made = self.run_cli("new", "Office", "--description", "Office account", "--pop3", "pop.example.org:995",
                            "--user", "jo", "--smtp", "smtp.example.org:587", "--address", "jo@example.org",
                            "--name", "Jo Example", "--timeout", "90", "--max-size", "50000", "--activate")
        self.assertEqual(made.returncode, 0, made.stderr)
        self.assertEqual(self.run_cli("new", "Home", "--lan").returncode, 0)

        set_file = self.home / "Office.Set"
        self.assertEqual(stat.S_IMODE(set_file.stat().st_mode), 0o600)
        text = set_file.read_bytes()
        self.assertIn(b"\r\nDefPort=995\r\n", text)
        self.assertNotIn(b"pa=ss word", text)

        shown = self.run_cli("show", "Office")
        self.assertEqual(shown.returncode, 0, shown.stderr)
        values = dict(line.split("=", 1) for line in shown.stdout.splitlines())
        self.assertEqual(values["IniDescript"], "Office account")
        self.assertEqual(values["POPServer"], "pop.example.org")
        self.assertEqual(values["POPPort"], "995")
        self.assertEqual(values["SMTPPort"], "587")
        self.assertEqual(values["Timeout"], "90")
        self.assertEqual(values["MailMaxSize"], "50000")
        self.assertEqual(values["Password"], "(set)")
        self.assertNotIn("pa=ss word", shown.stdout)

        self.assertEqual(self.run_cli("list").stdout, "  Home\tHome\n* Office\tOffice account\n")
        self.assertEqual(self.run_cli("activate", "Home").returncode, 0)
        self.assertEqual(self.run_cli("list").stdout, "* Home\tHome\n  Office\tOffice account\n")
        self.assertEqual(stat.S_IMODE(self.registry.stat().st_mode), 0o600)

    def test_security_choices_ports_and_smtp_login(self):
        env = dict(self.env, BRISKO_SMTP_PASSWORD="smtp pass")
        made = subprocess.run([CLI, "set", "new", "Secure", "--pop3", "pop.example.org", "--pop3-security", "tls",
                               "--smtp", "smtp.example.org", "--smtp-security", "starttls",
                               "--smtp-user", "jo@example.org", "--smtp-trust", "AB:CD"],
                              env=env, capture_output=True, text=True, timeout=TIMEOUT_SECONDS,
                              stdin=subprocess.DEVNULL)
        self.assertEqual(made.returncode, 0, made.stderr)
        self.assertNotIn(b"smtp pass", (self.home / "Secure.Set").read_bytes())
        values = dict(line.split("=", 1) for line in self.run_cli("show", "Secure").stdout.splitlines())
        self.assertEqual(values["POPSecurity"], "tls")
        self.assertEqual(values["POPPort"], "995", "the usual port of the choice")
        self.assertEqual(values["SMTPSecurity"], "starttls")
        self.assertEqual(values["SMTPPort"], "587")
        self.assertEqual(values["SMTPTrustedCert"], "AB:CD")
        self.assertEqual(values["SMTPUser"], "jo@example.org")
        self.assertEqual(values["SMTPPassword"], "(set)")
        self.assertEqual(values["AuthWithoutTLS"], "0")

        self.assertEqual(self.run_cli("new", "Plain").returncode, 0)
        values = dict(line.split("=", 1) for line in self.run_cli("show", "Plain").stdout.splitlines())
        self.assertEqual((values["POPSecurity"], values["SMTPSecurity"], values["SMTPUser"]), ("none", "none", ""))
        self.assertEqual(self.run_cli("new", "Bad", "--pop3-security", "ssl").returncode, 2)

    def test_failures_and_bad_usage(self):
        self.assertEqual(self.run_cli("list").stdout, "")
        self.assertFalse(self.registry.exists(), "reading creates nothing")
        cases = [
            ("unknown set to activate", ("activate", "Nope"), 1),
            ("unknown set to show", ("show", "Nope"), 1),
            ("name leaving the data root", ("new", "../evil"), 2),
            ("time-out out of range", ("new", "A", "--timeout", "5"), 2),
            ("port out of range", ("new", "A", "--pop3", "host:70000"), 2),
            ("no action", (), 2),
            ("unknown action", ("rename", "A"), 2),
        ]
        for name, args, status in cases:
            with self.subTest(name):
                self.assertEqual(self.run_cli(*args).returncode, status)
        self.assertEqual(self.run_cli("new", "A").returncode, 0)
        self.assertEqual(self.run_cli("new", "A").returncode, 1, "an existing set is not overwritten")


if __name__ == "__main__":
    CLI = sys.argv.pop(1)
    unittest.main()
