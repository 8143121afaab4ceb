#!/usr/bin/python3
"""brisko-cli collect against the private Dovecot of the net_servers fixture: modes, the size
question, failures, and a run killed at any moment that leaves every message either at the
server or filed in the Postoffice. BRISKO_NET_SERVERS names the folder of dovecot.env.

Usage: check_collect_cli.py BRISKO_CLI
"""

import os
import re
import signal
import subprocess
import sys
import tempfile
import time
import unittest
from pathlib import Path

CLI = None
SCRIPTS = Path(__file__).resolve().parent.parent / "net" / "servers"
TIMEOUT_SECONDS = 120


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


def message(number, body_lines=2, sender="ann@example.org"):
    body = "".join(f"line {line} of message {number}\r\n" for line in range(body_lines))
    # A lone "." line would end the transfer if stuffing were not undone on the way.
    return (f"From: Sender {number} <{sender}>\r\nSubject: Message {number}\r\n"
            f"Date: Mon, 4 Mar 2024 10:00:00 +0100\r\n\r\n{body}.\r\n..\r\n").encode()


class Collect(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.server = read_env("dovecot.env")

    def setUp(self):
        self.folder = Path(tempfile.mkdtemp(prefix="brisko-collect-"))
        self.addCleanup(subprocess.run, ["rm", "-rf", str(self.folder)])
        self.env = dict(os.environ, BRISKO_HOME=str(self.folder / "home"),
                        BRISKO_REGISTRY=str(self.folder / "config" / "Brisko.registry"),
                        HOME=str(self.folder), XDG_RUNTIME_DIR=str(self.folder / "runtime"),
                        BRISKO_PASSWORD=self.server["DOVECOT_PASSWORD"])
        script("dovecot.sh", "clear", os.environ["BRISKO_NET_SERVERS"])
        self.make_set("Test")

    def make_set(self, name, *extra):
        made = self.cli("set", "new", name, "--pop3", f'{self.server["DOVECOT_HOST"]}:{self.server["DOVECOT_PORT"]}',
                        "--user", self.server["DOVECOT_USER"], "--lan", "--timeout", "20", "--activate", *extra)
        self.assertEqual(made.returncode, 0, made.stderr)

    def cli(self, *args, env=None):
        return subprocess.run([CLI, *args], capture_output=True, stdin=subprocess.DEVNULL,
                              env=self.env if env is None else env, start_new_session=True,
                              timeout=TIMEOUT_SECONDS)

    def load(self, texts):
        files = []
        for number, data in enumerate(texts, 1):
            path = self.folder / f"loaded{number}.eml"
            path.write_bytes(data)
            files.append(path)
        script("dovecot.sh", "load", os.environ["BRISKO_NET_SERVERS"], *files)

    def collect(self, *args):
        result = self.cli("collect", *args)
        return result, result.stdout.decode("utf-8", "replace")

    def filed(self):
        postoffice = self.folder / "home" / "eMails" / "Postoffice"
        return sorted((path.read_bytes() for path in postoffice.glob("E*.EML")), key=lambda data: data)

    def at_server(self):
        listed = self.cli("pop3", "list", "--host", self.server["DOVECOT_HOST"], "--port", self.server["DOVECOT_PORT"],
                          "--user", self.server["DOVECOT_USER"], "--timeout", "20")
        self.assertEqual(listed.returncode, 0, listed.stderr)
        return [line.split("\t")[3] for line in listed.stdout.decode().splitlines()]

    def test_mode_0_files_every_message_exactly_and_empties_the_mailbox(self):
        texts = [message(1), message(2), message(3)]
        self.load(texts)
        result, out = self.collect("--mode", "0")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(self.filed(), sorted(texts))
        self.assertEqual(self.at_server(), [])
        self.assertIn('3  eMail at: "', out)
        self.assertIn("3 eMail downloaded", out)
        self.assertIn("3 eMail processed", out.splitlines()[-1])
        self.assertTrue((self.folder / "home" / "Brisko-Log.TXT").is_file())

    def test_default_mode_copies_and_leaves(self):
        texts = [message(1), message(2)]
        self.load(texts)
        result, _ = self.collect()
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(self.filed(), sorted(texts))
        self.assertEqual(self.at_server(), ["Message 1", "Message 2"])

    def test_delete_and_neutral_modes_file_nothing(self):
        self.load([message(1)])
        result, out = self.collect("--mode", "3")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn('"Message 1"; eMail not considered (neutral)', out)
        self.assertEqual(self.at_server(), ["Message 1"])
        result, out = self.collect("--mode", "2")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn('"Message 1" unconsidered; eMail deleted at Server', out)
        self.assertEqual(self.at_server(), [])
        self.assertEqual(self.filed(), [])

    def test_the_size_question_is_answered_by_large(self):
        self.make_set("Small", "--max-size", "500")
        big = message(1, body_lines=40)
        self.load([big, message(2)])
        result, out = self.collect("--mode", "0")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn('"Message 1" unconsidered; exceeds the max size requirements', out)
        self.assertIn(b'Shall "Message 1" with size of ', result.stderr)
        self.assertEqual(self.filed(), [message(2)])
        self.assertEqual(self.at_server(), ["Message 1"])
        result, _ = self.collect("--mode", "0", "--large", "yes")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(self.filed(), sorted([big, message(2)]))
        self.assertEqual(self.at_server(), [])

    def test_a_named_set_is_used_without_activating_it(self):
        self.make_set("Other")
        self.load([message(1)])
        result, _ = self.collect("--set", "Missing")
        self.assertEqual(result.returncode, 1)
        result, _ = self.collect("--set", "Other", "--mode", "0")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(self.filed(), [message(1)])

    def test_a_refused_login_exits_1_and_touches_nothing(self):
        self.load([message(1)])
        env = dict(self.env, BRISKO_PASSWORD="wrong")
        made = self.cli("set", "new", "Wrong", "--pop3", f'{self.server["DOVECOT_HOST"]}:{self.server["DOVECOT_PORT"]}',
                        "--user", self.server["DOVECOT_USER"], "--lan", "--timeout", "20", env=env)
        self.assertEqual(made.returncode, 0, made.stderr)
        result, out = self.collect("--set", "Wrong", "--mode", "0")
        self.assertEqual(result.returncode, 1)
        self.assertIn("Error when calling list\rSee protocol", out)
        self.assertEqual(self.at_server(), ["Message 1"])
        self.assertEqual(self.filed(), [])

    def test_bad_usage_exits_2(self):
        for args in (["--mode", "4"], ["--mode", "x"], ["--large", "maybe"], ["--set", "../x"], ["extra"]):
            with self.subTest(args=args):
                result = self.cli("collect", *args)
                self.assertEqual(result.returncode, 2)
                self.assertIn(b"Usage: brisko-cli", result.stderr)

    def test_a_killed_run_leaves_every_message_at_the_server_or_filed(self):
        texts = [message(number, body_lines=200) for number in range(1, 61)]
        subjects = [f"Message {number}" for number in range(1, 61)]
        # Kill points: just after start, after the first filed message, and further on.
        for filed_before_kill in (0, 1, 7, 30):
            with self.subTest(filed_before_kill=filed_before_kill):
                script("dovecot.sh", "clear", os.environ["BRISKO_NET_SERVERS"])
                postoffice = self.folder / "home" / "eMails" / "Postoffice"
                for path in postoffice.glob("*"):
                    path.unlink()
                self.load(texts)
                process = subprocess.Popen([CLI, "collect", "--mode", "0"], stdout=subprocess.PIPE,
                                           stderr=subprocess.DEVNULL, stdin=subprocess.DEVNULL, env=self.env,
                                           start_new_session=True)
                seen = 0
                deadline = time.monotonic() + TIMEOUT_SECONDS
                while seen < filed_before_kill and time.monotonic() < deadline:
                    line = process.stdout.readline()
                    if not line:
                        break
                    seen += 1 if re.match(rb"eMail \d+ filed as ", line) else 0
                os.kill(process.pid, signal.SIGKILL)
                process.wait(timeout=TIMEOUT_SECONDS)
                process.stdout.close()
                filed = self.filed()
                for data in filed:
                    self.assertIn(data, texts, "a filed message is not one of the server's, whole")
                at_server = self.at_server()
                filed_subjects = [re.search(rb"Subject: (.*?)\r\n", data).group(1).decode() for data in filed]
                self.assertEqual(sorted(set(at_server) | set(filed_subjects)), sorted(subjects))
                self.assertGreaterEqual(len(filed), filed_before_kill)


if __name__ == "__main__":
    if len(sys.argv) < 2:
        print(__doc__, file=sys.stderr)
        sys.exit(2)
    CLI = sys.argv.pop(1)
    unittest.main(verbosity=2)
