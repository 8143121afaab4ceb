#!/usr/bin/env python3
"""The messages of the queue benchmark: each file of a corpus (gen_corpus.py) as the user
of the benchmark's connection set would have queued it: from that set's sender, and with
one recipient, since a queued message for several recipients is not sent by "Send all".

Usage: queue_messages.py CORPUS OUT
"""
import re
import sys
from pathlib import Path

ADDRESS_FIELD = re.compile(rb"^(From|Reply-To|To|Cc|Bcc):.*(\r\n[ \t].*)*\r\n", re.IGNORECASE | re.MULTILINE)


def main():
    corpus, out = Path(sys.argv[1]), Path(sys.argv[2])
    out.mkdir(parents=True, exist_ok=True)
    for source in sorted(corpus.glob("*.eml")):
        data = source.read_bytes()
        end = data.find(b"\r\n\r\n")
        head, body = data[:end + 2], data[end + 2:]
        head = (b"From: Bench <bench@example.net>\r\n" + ADDRESS_FIELD.sub(b"", head) +
                b"To: User <user@example.org>\r\n")
        (out / source.name).write_bytes(head + body)


if __name__ == "__main__":
    main()
