#!/usr/bin/env python3
"""Prints the cells of the first worksheet of an .xlsx file as JSON: per cell its text, font
and horizontal alignment; per column its width; and the worksheet's name."""
import json
import re
import sys
import zipfile
import xml.etree.ElementTree as ET

NS = {"m": "http://schemas.openxmlformats.org/spreadsheetml/2006/main"}


def column_letters(reference):
    return re.match(r"[A-Z]+", reference).group(0)


def letters_of(number):
    letters = ""
    while number:
        number, rest = divmod(number - 1, 26)
        letters = chr(65 + rest) + letters
    return letters


def main(path):
    with zipfile.ZipFile(path) as book:
        workbook = ET.fromstring(book.read("xl/workbook.xml"))
        strings = []
        if "xl/sharedStrings.xml" in book.namelist():
            for item in ET.fromstring(book.read("xl/sharedStrings.xml")).findall("m:si", NS):
                strings.append("".join(text.text or "" for text in item.iter("{%s}t" % NS["m"])))
        styles = ET.fromstring(book.read("xl/styles.xml"))
        fonts = []
        for font in styles.find("m:fonts", NS).findall("m:font", NS):
            def value(tag, attribute="val"):
                node = font.find("m:" + tag, NS)
                return None if node is None else node.get(attribute, True)
            fonts.append({"name": value("name"), "size": float(value("sz") or 0), "bold": value("b") is not None,
                          "italic": value("i") is not None, "underline": value("u") is not None,
                          "strike": value("strike") is not None, "color": value("color", "rgb")})
        formats = []
        for xf in styles.find("m:cellXfs", NS).findall("m:xf", NS):
            alignment = xf.find("m:alignment", NS)
            formats.append({"font": fonts[int(xf.get("fontId", 0))],
                            "align": None if alignment is None else alignment.get("horizontal")})
        sheet = ET.fromstring(book.read("xl/worksheets/sheet1.xml"))
        widths = {}
        for col in sheet.iter("{%s}col" % NS["m"]):
            for number in range(int(col.get("min")), int(col.get("max")) + 1):
                widths[letters_of(number)] = float(col.get("width"))
        cells = {}
        for cell in sheet.iter("{%s}c" % NS["m"]):
            kind = cell.get("t")
            node = cell.find("m:v", NS)
            text = None if node is None else node.text
            if kind == "s" and text is not None:
                text = strings[int(text)]
            elif kind == "inlineStr":
                text = "".join(t.text or "" for t in cell.iter("{%s}t" % NS["m"]))
            style = formats[int(cell.get("s", 0))]
            cells[cell.get("r")] = {"text": text, "type": kind, "font": style["font"], "align": style["align"]}
        name = workbook.find("m:sheets", NS).find("m:sheet", NS).get("name")
    json.dump({"sheet": name, "cells": cells, "widths": widths}, sys.stdout, ensure_ascii=False)


if __name__ == "__main__":
    main(sys.argv[1])
