"""Checks that a collect filed the corpus byte for byte, in the order of the file numbers.

Usage: postoffice_matches_corpus.py POSTOFFICE WHAT CORPUS_FILE...
Prints one line with the count; exits non-zero (naming WHAT) when a file differs.
"""
import sys
from pathlib import Path

folder, what, names = sys.argv[1], sys.argv[2], sys.argv[3:]
filed = sorted(Path(folder).glob("E*.EML"), key=lambda p: int(p.stem[1:]) & 0xFFFFFFFF)
corpus = [Path(name).read_bytes() for name in names]
same = sum(a.read_bytes() == b for a, b in zip(filed, corpus))
print(f"   {what} identical to the corpus: {same} of {len(corpus)}")
if same != len(corpus):
    sys.exit(f"{what}: the Postoffice differs from the corpus")
