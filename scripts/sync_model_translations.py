#!/usr/bin/env python3
"""Puts every template of the message catalogue (session/MessageCatalogue.cpp)
into the window's translation (ui/translations/quarnel_en.ts, context "Model")
with the catalogue's English as its translation, so the two never differ.
Run after adding a message: python3 scripts/sync_model_translations.py"""
import re
import sys
import xml.etree.ElementTree as ET
from pathlib import Path

root = Path(__file__).resolve().parent.parent
catalogue = (root / "session/MessageCatalogue.cpp").read_text(encoding="utf-8")
ts_path = root / "ui/translations/quarnel_en.ts"


def c_strings(text):
    return "".join(bytes(s, "utf-8").decode("unicode_escape").encode("latin-1").decode("utf-8")
                   for s in re.findall(r'"((?:[^"\\]|\\.)*)"', text))


entries = []
for m in re.finditer(r'\{TMessageId::(\w+),\s*QT_TRANSLATE_NOOP\("Model",\s*((?:"(?:[^"\\]|\\.)*"\s*)+)\),\s*'
                     r'((?:"(?:[^"\\]|\\.)*"\s*)+)\}', catalogue):
    entries.append((c_strings(m.group(2)), c_strings(m.group(3))))

from xml.sax.saxutils import escape

ts = ts_path.read_text(encoding="utf-8")
begin = ts.index("<name>Model</name>")
end = ts.index("</context>", begin)
model = ts[begin:end]
known = {m.findtext("source"): m.findtext("translation")
         for m in ET.fromstring("<context>" + model + "</context>").findall("message")}
added = []
for russian, english in entries:
    if russian in known:
        if known[russian] != english:
            sys.exit(f"the translation of «{russian}» differs from the catalogue's English; mend one of them")
        continue
    added.append("    <message>\n        <source>" + escape(russian, {'"': "&quot;"}) + "</source>\n"
                 "        <translation>" + escape(english, {'"': "&quot;"}) + "</translation>\n    </message>\n")
if added:
    ts_path.write_text(ts[:end] + "".join(added) + ts[end:], encoding="utf-8")
print(f"{len(entries)} catalogue templates, {len(added)} added to the translation", file=sys.stderr)
