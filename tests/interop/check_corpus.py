#!/usr/bin/python3
"""Reads real-world messages with `brisko-cli dump` and compares the result with what an
independent reader, Python's email package, made of them (EXPECTED.jsonl beside them).

Usage: check_corpus.py BRISKO_CLI CORPUS_DIR

Every message must be read without a crash or a hang, giving one JSON line. Beyond that
the two readers follow different rules: ours keeps one sender, walks nested multiparts but
takes only the first leaf as the body whatever its type (unless it is base64, names a file or
is an enclosed message), keeps message/* parts whole (an enclosed message as one ".eml"),
reads a message without MIME-Version as plain text unless its Content-Type names a
multipart, a file or a message, and keeps a message it cannot follow whole as
"original.eml" after the parts read before. So each message has its own
list of checks below, and a note saying why the other fields are not compared.

Comparisons: addresses exactly; display names and subjects after NFC normalisation, with
runs of folding white space taken as one blank (our header unfolding joins continuation
lines with one blank); body and attachment texts by sha256 of their line-end neutral form
(CR LF and CR made LF, trailing line ends removed), binary attachments by the sha256 of
their decoded bytes; attachment names with Python's decoded file name.
"""

import email
import email.policy
import hashlib
import json
import re
import subprocess
import sys
import unicodedata
from dataclasses import dataclass, field
from pathlib import Path

TIMEOUT_SECONDS = 120
HEADER_FIELDS = ("sender", "to", "cc", "subject")
FAILURE_LINES = ("The following error has been occured while processing the message:",
                 "{error}",
                 "The original message will be stored as an attachment")


@dataclass(frozen=True)
class Att:
    """One of our attachments and the Python leaf holding the same data.

    data: "sha256" compares the decoded bytes; "text" the line-end neutral text (Python
    has it for text/* leaves); "neutral" makes Python's bytes of a 7-bit non-text leaf
    line-end neutral here, after checking that they are the bytes EXPECTED recorded.
    """
    name: str
    leaf: str
    data: str
    name_differs: str = ""


@dataclass(frozen=True)
class Sample:
    fields: tuple
    body: str = None
    atts: tuple = ()
    failure: str = None
    note: str = ""


ALL = HEADER_FIELDS
NO_SENDER_NAME = ("sender_address", "to", "cc", "subject")
NO_TO = ("sender", "cc", "subject")
GROUP_TO = ("To holds only an empty group ('... :;'), which our address rules keep as one "
            "entry without '@' while Python lists no address")
NO_MIME = "no MIME-Version, but the Content-Type names a multipart, so it is read as MIME"

SAMPLES = {
    "cpython__msg_36.eml": Sample(
        NO_TO, body="1",
        note=GROUP_TO + "; the alternative after the text holds two message/external-body parts, "
        "kept whole (_alt.0 and the named draft-ietf-mboned-mix-00.txt); Python reads the phantom "
        "header inside each and lists the text after it"),
    "enmime__mail_html-only-inline.eml": Sample(
        ALL, body="1.1", atts=(Att("favicon.png", "1.2", "sha256"),),
        note="the HTML inside the related part inside the alternative is the body"),
    "enmime__malformed-multiple-address-header-values.eml": Sample(
        NO_SENDER_NAME, body="1", atts=(Att("test.pdf", "2", "sha256"), Att("test.txt", "3", "text")),
        note="From holds two mailboxes without a comma: the one sender gets the first address "
        "and the rest of the line as name; test.pdf's base64 ends in an unpadded group ('Rnh') "
        "whose two bytes both readers keep"),
    "flanker__disposition-notification.eml": Sample(
        ALL, body="1",
        note="the message/disposition-notification and message/rfc822 parts are kept whole "
        "(att0.txt, att1.eml); Python parses them into fields and an enclosed body"),
    "flanker__signed.eml": Sample(
        ALL, atts=(Att("att0.txt", "1", "sha256"), Att("smime.p7s", "2", "sha256")),
        note="the first part is base64, so it is the first attachment and there is no body"),
    "mailparser-rs__malformed_002.eml": Sample(
        ALL, failure="Cannot find boundary",
        note=NO_MIME + "; it has no boundary line, so it is kept whole; Python parses a multipart "
        "without any boundary line"),
    "mailparser-rs__malformed_010.eml": Sample(
        ALL, note="no MIME-Version, but the Content-Type is message/rfc822: the whole text is one "
        "enclosed message (att0.eml); Python unfolds the nested message/rfc822 parts"),
    "mailparser-rs__rfc_000.eml": Sample(
        ALL, body="1", atts=(Att("att0.txt", "2", "text"),), failure="Error decoding the attachment",
        note="the RFC's example holds placeholder text where the base64 of the audio part inside "
        "the multipart/parallel belongs, so that part cannot be decoded: the parts read before "
        "stay and the whole message is kept; Python drops the characters outside the alphabet"),
    "mailparser-rs__thirdparty_007.eml": Sample(
        ALL,
        note=NO_MIME + ": the parts of the multipart/digest have no type and are enclosed "
        "messages (att0.eml to att2.eml), so there is no body; Python parses each"),
    "mime4j__obsolete.eml": Sample(
        ALL,
        note="obsolete header syntax: 'Subject :' is no Subject field for either reader; "
        "Python ends the header block at the first line that is no field and takes the rest "
        "as body, ours runs to the first empty line (a blank-only line continues a field)"),
    "mimekit__delivery-status-multiple-blank-lines.eml": Sample(
        ALL, body="1", note=NO_MIME + "; the delivery-status part is kept whole (att0.txt)"),
    "mimekit__rfc2046.1.eml": Sample(
        ALL, atts=(Att("att0.txt", "1", "text"),),
        note="message/partial is a single-part attachment for our reader; Python parses its "
        "content as a message without header, whose text is the same"),
    "mimetreeparser__8bitencoded.eml": Sample(
        ALL, body="1", atts=(Att("_alt.0", "2", "text"),)),
    "mimetreeparser__signed-forward-openpgp-signed-encrypted_part1.eml": Sample(
        ALL, body="1.1", atts=(Att("signature.asc", "2", "neutral"),),
        note="the forwarded message inside the signed mixed part is kept whole as "
        "'forwarded message.eml', Python lists the leaves inside it; the signature is 7 bit and "
        "this file has bare LF line ends, which the reader gives as CR LF"),
    "phpmimemail__m0011.eml": Sample(
        ALL, body="1", atts=(Att("file.txt", "2", "sha256"),)),
    "phpmimemail__m0020.eml": Sample(
        ALL, body="1", atts=(Att("_alt.0", "2", "sha256"), Att("_alt.1", "3", "sha256"))),
    "rubymail__attachment_message_rfc822_inline_image.eml": Sample(
        ALL, body="1.1.1", atts=(Att("img.png", "1.2", "sha256"),),
        note="the attached message is kept whole as Testmail.eml, Python parses it"),
    "rubymail__content_transfer_encoding_empty.eml": Sample(
        ("sender", "to", "cc"), body="",
        note="the subject is raw 8-bit Big5: Python reads it as Latin-1, our model keeps the "
        "bytes (the dump shows them as windows-1252)"),
    "rubymail__japanese_attachment_long_name.eml": Sample(
        ALL, atts=(Att("かきくけこかきくけこかきくけこかきくけこかきくけこ.txt", "1", "sha256"),),
        note="the only part is a text file (a name and disposition attachment), so there is no "
        "body"),
    "rubymail__utf8_headers.eml": Sample(ALL, body=""),
    "sacorpus__00329.af4af411fb1268d1461b29fa2d2145a3.eml": Sample(
        NO_TO, body="",
        note=GROUP_TO + "; " + NO_MIME + " (the HTML source, as in Python's text/html root)"),
    "sacorpus__00869.0fbb783356f6875063681dc49cfcb1eb.eml": Sample(
        ALL, body="1.1",
        atts=(Att("_alt.0", "1.2", "text"), Att("_1644899_aster300.jpg", "2", "sha256"),
              Att("nothing.gif", "3", "sha256"), Att("grey_pixel.gif", "4", "sha256"),
              Att("startquote.gif", "5", "sha256"), Att("endquote.gif", "6", "sha256"))),
    "sacorpus__00949.690398fb3aa163317614dc81757c23ef.eml": Sample(
        NO_TO, body="1", atts=(Att("ezm.jpg", "2", "sha256"),),
        note=GROUP_TO + "; the first part is text/html, so the body holds the HTML source"),
    "sacorpus__01436.dc449ba377210e77d84647619e49c872.eml": Sample(
        ALL, body="1", atts=(Att("att1.txt", "3", "text"),),
        note="the delivery-status part is kept whole (att0.txt), Python keeps only its parsed "
        "fields"),
    "sisimai__arf-15.eml": Sample(
        ALL, body="1",
        note="the feedback-report and message/rfc822 parts are kept whole"),
    "sisimai__lhost-amazonworkmail-04.eml": Sample(
        ALL, body="1", atts=(Att("winmail.dat", "3", "sha256"),),
        note="the attached message is kept whole (att0.eml); content types are not compared: "
        "ours come from the file name's extension"),
    "sisimai__lhost-gmx-04.eml": Sample(ALL, body=""),
    "sisimai__lhost-office365-12.eml": Sample(
        ALL, failure="Cannot find boundary",
        note="the nested alternative's boundary parameter stands on a line of its own without "
        "a leading blank, so that part has no boundary: our reader keeps the whole message as "
        "original.eml, Python lists the part as one leaf"),
    "zbateson__m2005.eml": Sample(
        ALL, body="1.1.1",
        atts=(Att("_alt.0", "1.1.2", "text"), Att("2aa3ed95.png", "1.2", "sha256"), Att("2aa3edd1.png", "1.3", "sha256"),
              Att("blueball.png", "2", "sha256"), Att("greenball.png", "3", "sha256")),
        note="the first part is multipart/related whose root is the alternative of the text and "
        "its HTML version; the 8-bit byte of the subject stands inside an iso-8859-1 word, so both "
        "readers agree"),
    "zbateson__m2013.eml": Sample(
        ALL, body="1",
        atts=(Att("HasenundFrösche.txt", "2", "sha256",
                  name_differs="the name is raw Latin-1, which Python cannot decode"),
              Att("farmerandstork.txt", "3", "text")),
        note="the 8-bit byte of the subject stands inside an iso-8859-1 word, so both readers "
        "agree"),
}


def sha256(data):
    return hashlib.sha256(data).hexdigest()


def neutral_text(data):
    return data.replace(b"\r\n", b"\n").replace(b"\r", b"\n").rstrip(b"\n")


def same_text(text):
    return re.sub(r"[ \t\r\n]+", " ", unicodedata.normalize("NFC", text or "")).strip()


def python_leaf_bytes(raw, path):
    message = email.message_from_bytes(raw, policy=email.policy.compat32)
    for step in path.split(".") if path else []:
        message = message.get_payload()[int(step) - 1]
    return message.get_payload(decode=True)


@dataclass
class Report:
    passed: int = 0
    failures: list = field(default_factory=list)

    def check(self, sample, what, ours, theirs):
        if ours == theirs:
            self.passed += 1
        else:
            self.failures.append(f"{sample}: {what}: ours {ours!r}, expected {theirs!r}")

    def fail(self, sample, what):
        self.failures.append(f"{sample}: {what}")


def dump(cli, path, report):
    try:
        run = subprocess.run([cli, "dump", str(path)], capture_output=True, timeout=TIMEOUT_SECONDS)
    except subprocess.TimeoutExpired:
        report.fail(path.name, f"no result within {TIMEOUT_SECONDS} s")
        return None
    lines = run.stdout.decode("utf-8").splitlines()
    if run.returncode not in (0, 1) or len(lines) != 1:
        report.fail(path.name, f"exit status {run.returncode}, {len(lines)} output lines; "
                    f"stderr: {run.stderr.decode('utf-8', 'replace')[-2000:]}")
        return None
    result = json.loads(lines[0])
    report.check(path.name, "read without raising", result["error"], None)
    return result


def compare_headers(name, rules, ours, expected, report):
    senders = expected["from"]
    first = senders[0] if senders else {"addr": "", "name": ""}
    if "sender" in rules.fields or "sender_address" in rules.fields:
        report.check(name, "sender address", ours["sender"]["address"], first["addr"])
    if "sender" in rules.fields:
        report.check(name, "sender name", same_text(ours["sender"]["name"]), same_text(first["name"]))
    for key in ("to", "cc"):
        if key in rules.fields:
            report.check(name, f"{key} addresses", [a["address"] for a in ours[key]],
                         [a["addr"] for a in expected[key]])
    if "subject" in rules.fields:
        report.check(name, "subject", same_text(ours["subject"]), same_text(expected["subject"]))


def compare_parts(name, rules, ours, expected, raw, report):
    leaves = {leaf["path"]: leaf for leaf in expected["parts"]}
    if rules.body is not None and rules.failure is None:
        report.check(name, f"body text = leaf '{rules.body}'", ours["body_text_sha256"],
                     leaves[rules.body]["text_sha256"])
    attachments = {a["name"]: a for a in ours["attachments"]}
    for att in rules.atts:
        mine = attachments.get(att.name)
        if mine is None:
            report.fail(name, f"no attachment {att.name!r} among {sorted(attachments)}")
            continue
        leaf = leaves[att.leaf]
        what = f"{att.name} = leaf '{att.leaf}'"
        if att.data == "sha256":
            report.check(name, what + " bytes", mine["sha256"], leaf["sha256"])
        elif att.data == "text":
            report.check(name, what + " text", mine["text_sha256"], leaf["text_sha256"])
        else:
            data = python_leaf_bytes(raw, att.leaf)
            report.check(name, what + " (Python's bytes as recorded)", sha256(data), leaf["sha256"])
            report.check(name, what + " text", mine["text_sha256"], sha256(neutral_text(data)))
        if leaf["filename"] is not None and not att.name_differs:
            report.check(name, what + " name", unicodedata.normalize("NFC", att.name),
                         unicodedata.normalize("NFC", leaf["filename"]))


def compare_failure(name, rules, ours, expected, raw, report):
    body = "\n".join(FAILURE_LINES).format(error=rules.failure).encode("utf-8")
    if rules.body is not None:
        body = neutral_text(python_leaf_bytes(raw, rules.body)) + b"\n" + body
    report.check(name, "failure lines in the body", ours["body_text_sha256"], sha256(body))
    kept = [(a["name"], a["sha256"]) for a in ours["attachments"]]
    report.check(name, "whole message kept last", kept[-1:], [("original.eml", expected["sha256"])])


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    cli, folder = sys.argv[1], Path(sys.argv[2])
    expected = {}
    with open(folder / "EXPECTED.jsonl", encoding="utf-8") as lines:
        for line in lines:
            entry = json.loads(line)
            expected[entry["file"]] = entry
    files = sorted(p.name for p in folder.glob("*.eml"))
    report = Report()
    for missing in sorted((set(files) ^ set(SAMPLES)) | (set(files) - set(expected))):
        report.fail(missing, "message, table entry and EXPECTED line must all exist")

    for name in files:
        path = folder / name
        ours = dump(cli, path, report)
        if ours is None or name not in SAMPLES or name not in expected:
            continue
        rules, reference = SAMPLES[name], expected[name]
        raw = path.read_bytes()
        report.check(name, "input bytes as recorded", sha256(raw), reference["sha256"])
        compare_headers(name, rules, ours, reference["compat32"], report)
        if rules.failure is not None:
            compare_failure(name, rules, ours, reference, raw, report)
        compare_parts(name, rules, ours, reference["compat32"], raw, report)
        print(f"{name}: {', '.join(rules.fields)}"
              + (f", body = leaf '{rules.body}'" if rules.body is not None else "")
              + "".join(f", {a.name} = leaf '{a.leaf}'"
                        + (f" (name not compared: {a.name_differs})" if a.name_differs else "")
                        for a in rules.atts)
              + (f", kept whole after \"{rules.failure}\"" if rules.failure else "")
              + (f"; notes: {rules.note}" if rules.note else ""))

    for failure in report.failures:
        print("FAIL " + failure)
    print(f"corpus: {len(files)} messages read, {report.passed} checks agreed, "
          f"{len(report.failures)} failed")
    sys.exit(1 if report.failures else 0)


if __name__ == "__main__":
    main()
