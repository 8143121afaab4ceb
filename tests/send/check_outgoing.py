#!/usr/bin/python3
"""Runs write_outgoing and reads what it wrote with Python's email package: an HTML message
with attachments must give its HTML as the body, a rich-text one its RTF or plain rendering,
every one must list both attachments with their bytes, and carry Date and Message-ID but no
Bcc.

Usage: check_outgoing.py WRITE_OUTGOING
"""

import email
import email.policy
import email.utils
import subprocess
import sys
import tempfile
from pathlib import Path

EXPECTED_BODY = {
    "plain.eml": ("text/plain", "the files are attached."),
    "rich.eml": ("text/plain", "the files are attached."),
    "html.eml": ("text/html", "<b>Bob</b>"),
}


def check(path, files):
    failures = []
    message = email.message_from_bytes(path.read_bytes(), policy=email.policy.default)
    body_type, body_text = EXPECTED_BODY[path.name]
    body = message.get_body(preferencelist=("html", "plain"))
    if body is None or body.get_content_type() != body_type:
        failures.append(f"body is {body and body.get_content_type()}, not {body_type}")
    elif body_text not in body.get_content():
        failures.append(f"body lacks {body_text!r}: {body.get_content()!r}")
    if path.name == "html.eml":
        plain = message.get_body(preferencelist=("plain",))
        if plain is None or "the files are attached." not in plain.get_content():
            failures.append("no plain rendering beside the HTML")
    if path.name == "rich.eml":
        rich = [p for p in message.walk() if p.get_content_type() == "text/rtf"]
        if len(rich) != 1 or "\\rtf1" not in rich[0].get_content():
            failures.append("no RTF alternative")
    attachments = {part.get_filename(): part.get_content() for part in message.iter_attachments()}
    if sorted(attachments) != sorted(files):
        failures.append(f"attachments {sorted(attachments)}, not {sorted(files)}")
    for name, data in files.items():
        got = attachments.get(name)
        got = got.encode() if isinstance(got, str) else got
        if got is not None and got.replace(b"\r\n", b"\n") != data.replace(b"\r\n", b"\n"):
            failures.append(f"attachment {name} holds {got!r}")
    if email.utils.parsedate_to_datetime(message["Date"]) is None:
        failures.append("no readable Date")
    if not (message["Message-ID"] or "").endswith("@example.org>"):
        failures.append(f"Message-ID {message['Message-ID']!r}")
    if b"hidden@example.org" in path.read_bytes():
        failures.append("the Bcc address is in the text")
    if message.defects:
        failures.append(f"defects {message.defects}")
    return failures


def main():
    if len(sys.argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    with tempfile.TemporaryDirectory() as folder:
        subprocess.run([sys.argv[1], folder], check=True)
        folder = Path(folder)
        files = {p.name: p.read_bytes() for p in (folder / "files").iterdir()}
        failed = False
        for name in EXPECTED_BODY:
            for failure in check(folder / name, files):
                print(f"{name}: {failure}")
                failed = True
    if failed:
        return 1
    print("all outgoing messages read as written")
    return 0


if __name__ == "__main__":
    sys.exit(main())
