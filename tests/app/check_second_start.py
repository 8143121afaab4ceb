#!/usr/bin/python3
"""Two starts of the desktop program, offscreen, in a temporary home: the second start hands
over to the first through the single-instance socket and ends with 0 at once, the first keeps
running. SIGTERM ends the first as a closed window would: exit status 0, its socket file and
hand-over files gone. A socket file that a killed instance leaves is taken over by the next
start. Every wait is bounded.

Usage: check_second_start.py BRISKO
"""

import os
import signal
import socket
import subprocess
import sys
import tempfile
import time
import unittest
from pathlib import Path

BRISKO = None
# Generous for a sanitizer build on a busy machine; none of them is reached when all is well.
START_SECONDS = 90
SECOND_START_SECONDS = 30
END_SECONDS = 30


def wait_until(condition, seconds):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if condition():
            return True
        time.sleep(0.05)
    return condition()


class SecondStart(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory(prefix="brisko-second-start-")
        root = Path(self.folder.name)
        self.runtime = root / "runtime"  # Qt creates it, mode 0700
        home = root / "home"
        self.data = root / "data"
        (home / ".local" / "share").mkdir(parents=True)
        self.env = dict(os.environ, QT_QPA_PLATFORM="offscreen", XDG_RUNTIME_DIR=str(self.runtime),
                        HOME=str(home), XDG_CONFIG_HOME=str(home / ".config"),
                        XDG_DATA_HOME=str(home / ".local" / "share"), XDG_CACHE_HOME=str(home / ".cache"),
                        BRISKO_HOME=str(self.data), BRISKO_REGISTRY=str(root / "Brisko.registry"))
        self.socket = self.runtime / f"Tarnwel-Brisko-{os.getuid()}"
        self.logs = root
        self.started = []

    def tearDown(self):
        for process in self.started:
            if process.poll() is None:
                process.kill()
                process.wait(timeout=END_SECONDS)
        self.folder.cleanup()

    def start(self, name):
        with open(self.logs / f"{name}.out", "wb") as out, open(self.logs / f"{name}.err", "wb") as err:
            process = subprocess.Popen([BRISKO], env=self.env, stdin=subprocess.DEVNULL, stdout=out, stderr=err)
        self.started.append(process)
        return process

    def errors(self, name):
        return (self.logs / f"{name}.err").read_text(errors="replace")

    def wait_for_socket(self, process, name):
        ready = wait_until(lambda: self.socket.is_socket() or process.poll() is not None, START_SECONDS)
        self.assertIsNone(process.poll(), f"{name} ended early: {self.errors(name)}")
        self.assertTrue(ready and self.socket.is_socket(), f"no socket {self.socket} after {START_SECONDS} s")

    def terminate(self, process, name):
        process.send_signal(signal.SIGTERM)
        try:
            code = process.wait(timeout=END_SECONDS)
        except subprocess.TimeoutExpired:
            self.fail(f"{name} still runs {END_SECONDS} s after SIGTERM")
        self.assertEqual(code, 0, f"{name}: {self.errors(name)}")
        self.assertNotIn("Sanitizer", self.errors(name))

    def test_second_start_hands_over_and_ends(self):
        first = self.start("first")
        self.wait_for_socket(first, "first")
        self.assertEqual(self.runtime.stat().st_mode & 0o777, 0o700)

        began = time.monotonic()
        second = self.start("second")
        try:
            code = second.wait(timeout=SECOND_START_SECONDS)
        except subprocess.TimeoutExpired:
            self.fail(f"the second start still runs after {SECOND_START_SECONDS} s")
        took = time.monotonic() - began
        self.assertEqual(code, 0, self.errors("second"))
        print(f"second start ended after {took:.2f} s", file=sys.stderr)

        # The first one took the message and goes on.
        time.sleep(1)
        self.assertIsNone(first.poll(), self.errors("first"))
        self.assertTrue(self.socket.is_socket())
        hand_over = self.data / "TempHTML.$$$"
        self.data.mkdir(parents=True, exist_ok=True)
        hand_over.write_text("left over")
        self.terminate(first, "first")
        self.assertFalse(self.socket.exists())
        self.assertFalse(hand_over.exists())

    def test_a_start_takes_over_the_socket_of_a_killed_instance(self):
        first = self.start("first")
        self.wait_for_socket(first, "first")
        first.kill()
        first.wait(timeout=END_SECONDS)
        self.assertTrue(self.socket.is_socket())

        # Nobody answers at the socket file left behind: the next start runs as the first.
        second = self.start("second")
        self.assertTrue(wait_until(lambda: second.poll() is not None or self.listening(), START_SECONDS))
        self.assertIsNone(second.poll(), self.errors("second"))
        # A signal that comes while the window may still be in the making ends it cleanly too.
        self.terminate(second, "second")
        self.assertFalse(self.socket.exists())

    def listening(self):
        with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as probe:
            try:
                probe.connect(str(self.socket))
                return True
            except OSError:
                return False


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    BRISKO = sys.argv.pop(1)
    unittest.main()
