#!/usr/bin/python3
"""Runs write_samples and reads every message it wrote with an independent reader,
Python's email package: sender, recipients, subject, the MIME tree (content types, file
names) and the decoded bytes of every part must be what MANIFEST.jsonl says the message
holds.

Usage: check_writer.py WRITE_SAMPLES [FOLDER]
The messages go to a temporary folder, or to FOLDER (kept) when one is given.
"""

import binascii
import email
import email.header
import email.policy
import email.utils
import hashlib
import json
import subprocess
import sys
import tempfile
from dataclasses import dataclass, field
from pathlib import Path

# The MIME tree each shape must give, as Python sees it: the alternatives of a message
# with attachments nest in the mixed part, a message that is only HTML or RTF is that one
# text part, and a uuencoded message is plain text without MIME.
STRUCTURES = {
    "plain-7bit.eml": "text/plain",
    "utf8-8bit.eml": "text/plain",
    "long-lines.eml": "text/plain",
    "html-only.eml": "text/html",
    "rtf-only.eml": "text/rtf",
    "body-alternative.eml": "multipart/alternative(text/plain,text/html)",
    "nested-alternatives-pdf.eml":
        "multipart/mixed(multipart/alternative(text/plain,text/html),application/pdf)",
    "three-encodings.eml": "multipart/mixed(text/plain,text/plain,text/plain,"
                           "application/octet-stream,application/octet-stream,"
                           "application/octet-stream)",
    "uuencode.eml": "text/plain",
    "iso-2022-jp.eml": "text/plain",
}
# Faults of our writer that Python sees, with what Python reads instead; a fault that is
# no longer seen fails the test, so that this table follows the writer.
KNOWN_FAULTS = {}
PRIORITY_FIELDS = {0: "5", 1: None, 2: "1"}
MAX_LINE = 998


def sha256(data):
    return hashlib.sha256(data).hexdigest()


def neutral_text(data):
    return data.replace(b"\r\n", b"\n").replace(b"\r", b"\n").rstrip(b"\n")


def structure(part):
    if not part.is_multipart():
        return part.get_content_type()
    return f"{part.get_content_type()}({','.join(structure(p) for p in part.get_payload())})"


def leaves(message):
    return [p for p in message.walk() if not p.is_multipart()]


@dataclass
class Checker:
    file: str
    passed: int = 0
    known: list = field(default_factory=list)
    failures: list = field(default_factory=list)

    def check(self, what, ours, theirs):
        fault = KNOWN_FAULTS.get((self.file, what))
        if fault is not None and ours == theirs:
            self.failures.append(f"{self.file}: {what}: known fault no longer seen ({fault[1]})")
        elif fault is not None and theirs == fault[0]:
            self.known.append(f"{self.file}: {what}: {fault[1]}")
        elif ours == theirs:
            self.passed += 1
        else:
            self.failures.append(f"{self.file}: {what}: manifest {ours!r}, Python {theirs!r}")


def text(entry, value):
    """A header text of the manifest as characters: the manifest holds an ISO-2022-JP text
    as its 7-bit bytes, escapes included."""
    if entry["header_charset"] == "iso-2022-jp":
        return value.encode("ascii").decode("iso-2022-jp")
    return value


def check_form(c, raw):
    lines = raw.split(b"\r\n")
    c.check("text ends with CR LF", lines[-1], b"")
    c.check("lines without a lone CR or LF",
            [n for n, line in enumerate(lines) if b"\r" in line or b"\n" in line], [])
    c.check(f"lines of at most {MAX_LINE} bytes",
            [n for n, line in enumerate(lines) if len(line) > MAX_LINE], [])
    c.check("7-bit text (8-bit content encoded)", max(raw) < 128, True)


def check_headers(c, entry, message, raw):
    def mailboxes(name):
        header = message[name]
        return [] if header is None else [(a.display_name, a.addr_spec) for a in header.addresses]

    def listed(addresses):
        return [(text(entry, a["name"]), a["address"]) for a in addresses]

    c.check("sender", listed([entry["sender"]]), mailboxes("from"))
    c.check("to", listed(entry["to"]), mailboxes("to"))
    c.check("cc", listed(entry["cc"]), mailboxes("cc"))
    c.check("no Bcc field", None, message["bcc"])
    c.check("blind copies not in the text", [], [a["address"] for a in entry["bcc"]
                                                 if a["address"].encode() in raw])
    c.check("subject", text(entry, entry["subject"]), str(message["subject"] or ""))
    old = email.message_from_bytes(raw, policy=email.policy.compat32)
    if old["subject"] is not None:
        decoded = str(email.header.make_header(email.header.decode_header(old["subject"])))
        c.check("subject (compat32 decoding)", text(entry, entry["subject"]), decoded)
    c.check("X-Priority", PRIORITY_FIELDS[entry["priority"]], message["x-priority"])
    receipt = entry["sender"]["address"] if entry["return_receipt"] else None
    asked = message["return-receipt-to"]
    c.check("Return-Receipt-To", receipt, email.utils.parseaddr(asked)[1] if asked else None)
    c.check("Mime-Version", "1.0" if entry["encoding"] == "MIME" else None, message["mime-version"])


def check_defects(c, message):
    found = []
    for part in message.walk():
        found += [type(d).__name__ for d in part.defects]
        for name, value in part.items():
            found += [f"{name}: {type(d).__name__}" for d in getattr(value, "defects", ())]
    c.check("no defects", [], found)


def check_text_part(c, entry, part, what):
    data = part.get_payload(decode=True)
    c.check(what + " text", entry["body_text_sha256"], sha256(neutral_text(data)))
    if entry["text_charset"] != "us-ascii":
        c.check(what + " charset", entry["text_charset"], part.get_content_charset())
    c.check(what + " decodes in its charset", True, "\ufffd" not in part.get_content())


def check_attachment(c, att, part):
    what = att["name"]
    c.check(what + " content type", att["content_type"].lower(), part.get_content_type())
    # Alternatives are written without a name: they are versions of the body, not files.
    name = None if att["name"].lower().startswith("_alt.") else att["name"]
    c.check(what + " file name", name, part.get_filename())
    data = part.get_payload(decode=True)
    c.check(what + " bytes", att["sha256"], sha256(data))
    if part.get_content_maintype() == "text" and max(data, default=0) >= 128:
        c.check(what + " charset", "utf-8", part.get_content_charset())
        c.check(what + " decodes in its charset", True, "\ufffd" not in part.get_content())


def check_mime_parts(c, entry, message):
    parts = leaves(message)
    attachments = entry["attachments"]
    if entry["body_lines"] > 0:
        check_text_part(c, entry, parts[0], "body")
        parts = parts[1:]
    c.check("number of attachment parts", len(attachments), len(parts))
    for att, part in zip(attachments, parts):
        check_attachment(c, att, part)


def check_uuencoded(c, entry, message):
    lines = message.get_payload(decode=True).split(b"\r\n")
    begins = [n for n, line in enumerate(lines) if line.startswith(b"begin ")]
    c.check("body text before the first file", entry["body_text_sha256"],
            sha256(neutral_text(b"\n".join(lines[:begins[0] if begins else len(lines)]))))
    files = []
    for start in begins:
        end = lines.index(b"end", start)
        data = b"".join(binascii.a2b_uu(line) for line in lines[start + 1:end])
        files.append((lines[start].split(b" ", 2)[2].decode(), sha256(data)))
    c.check("uuencoded files", [(a["name"], a["sha256"]) for a in entry["attachments"]], files)


def check_message(folder, entry):
    c = Checker(entry["file"])
    raw = (folder / entry["file"]).read_bytes()
    message = email.message_from_bytes(raw, policy=email.policy.default)
    check_form(c, raw)
    check_defects(c, message)
    check_headers(c, entry, message, raw)
    c.check("content type", entry["content_type"] or "text/plain", message.get_content_type())
    c.check("structure", STRUCTURES.get(entry["file"]), structure(message))
    if entry["encoding"] == "UU":
        check_uuencoded(c, entry, message)
    else:
        check_mime_parts(c, entry, message)
    return c


def main():
    if len(sys.argv) not in (2, 3):
        sys.exit(__doc__)
    with tempfile.TemporaryDirectory() as scratch:
        folder = Path(sys.argv[2] if len(sys.argv) == 3 else scratch)
        folder.mkdir(parents=True, exist_ok=True)
        subprocess.run([sys.argv[1], str(folder)], check=True, timeout=300)
        with open(folder / "MANIFEST.jsonl", encoding="utf-8") as manifest:
            entries = [json.loads(line) for line in manifest]
        checkers = [check_message(folder, entry) for entry in entries]
    missing = sorted(set(STRUCTURES) - {e["file"] for e in entries})
    failures = [f"{name}: not written" for name in missing]
    for c in checkers:
        print(f"{c.file}: {c.passed} checks agreed, {len(c.known)} known faults, "
              f"{len(c.failures)} failed")
        failures += c.failures
    for known in (k for c in checkers for k in c.known):
        print("KNOWN " + known)
    for failure in failures:
        print("FAIL " + failure)
    print(f"writer: {len(entries)} messages read by Python {sys.version.split()[0]}, "
          f"{sum(c.passed for c in checkers)} checks agreed, "
          f"{sum(len(c.known) for c in checkers)} known faults, {len(failures)} failed")
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
