#!/usr/bin/python3
"""brisko-cli rtf text|html|from-html: the text converter for scripts, without a display.

Usage: check_rtf_cli.py BRISKO_CLI
"""

import os
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

CLI = None
TIMEOUT_SECONDS = 60

RTF = (
    r"{\rtf1\ansi\ansicpg1252\deff0{\fonttbl{\f0\fswiss Arial;}}{\colortbl;\red0\green0\blue255;}" "\r\n"
    r"\pard\qc {\b Gr\'fc\'dfe} \u8364?\par" "\r\n"
    r'see {\field{\*\fldinst{HYPERLINK "https://example.org/"}}{\fldrslt{\ul\cf1 the site}}}\par}'
).encode("ascii")

HTML = "<html><body><p><b>bold</b> <i>Grüße</i> <a href='https://example.org/'>link</a></p></body></html>"


class RtfCommands(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory(prefix="brisko-rtf-cli-")
        self.path = Path(self.folder.name)
        (self.path / "letter.rtf").write_bytes(RTF)
        (self.path / "page.htm").write_text(HTML, encoding="utf-8")
        # No display and no platform chosen: the command must choose one itself.
        self.env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM")}

    def tearDown(self):
        self.folder.cleanup()

    def run_cli(self, *args):
        return subprocess.run([CLI, "rtf", *args], env=self.env, capture_output=True, timeout=TIMEOUT_SECONDS,
                              stdin=subprocess.DEVNULL)

    def test_text(self):
        result = self.run_cli("text", str(self.path / "letter.rtf"))
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stdout.decode("utf-8"), "Grüße €\nsee the site\n")

    def test_html(self):
        result = self.run_cli("html", str(self.path / "letter.rtf"))
        self.assertEqual(result.returncode, 0, result.stderr)
        html = result.stdout.decode("utf-8")
        self.assertIn('href="https://example.org/"', html)
        self.assertIn("font-weight:700", html)
        self.assertIn('align="center"', html)
        self.assertIn("Grüße", html)

    def test_from_html(self):
        result = self.run_cli("from-html", str(self.path / "page.htm"))
        self.assertEqual(result.returncode, 0, result.stderr)
        rtf = result.stdout
        self.assertTrue(rtf.startswith(rb"{\rtf1\ansi"), rtf[:40])
        self.assertIn(rb"\b", rtf)
        self.assertIn(rb"Gr\'fc\'dfe", rtf)
        self.assertIn(b'HYPERLINK "https://example.org/"', rtf)
        (self.path / "back.rtf").write_bytes(rtf)
        text = self.run_cli("text", str(self.path / "back.rtf"))
        self.assertEqual(text.stdout.decode("utf-8"), "bold Grüße link\n")

    def test_unreadable_input_fails(self):
        for target in (self.path / "missing.rtf", self.path):
            for action in ("text", "html", "from-html"):
                with self.subTest(action=action, target=target.name):
                    result = self.run_cli(action, str(target))
                    self.assertEqual(result.returncode, 1)
                    self.assertIn(b"cannot read", result.stderr)
                    self.assertEqual(result.stdout, b"")

    def test_bad_usage(self):
        for args in ((), ("text",), ("bogus", "x.rtf"), ("text", "a.rtf", "b.rtf")):
            with self.subTest(args=args):
                result = self.run_cli(*args)
                self.assertEqual(result.returncode, 2)
                self.assertIn(b"Usage: brisko-cli", result.stderr)

    def test_help_names_the_commands(self):
        result = subprocess.run([CLI, "--help"], capture_output=True, text=True, timeout=TIMEOUT_SECONDS)
        for line in ("rtf text FILE", "rtf html FILE", "rtf from-html FILE"):
            self.assertIn(line, result.stdout)


if __name__ == "__main__":
    CLI = sys.argv.pop(1)
    unittest.main()
