#!/usr/bin/env python3
"""Makes the definition fixtures from their UTF-8 sources.

src/NAME.def.txt (UTF-8, LF) becomes NAME.def in Shift-JIS (code page 932)
with CR LF line ends: faults.def beside this script, every other one in
corpus/. Run it by hand after editing a source, then rerun the tests with
QUORREL_UPDATE_GOLDEN=1 and review the changed golden files.
"""
import pathlib

here = pathlib.Path(__file__).resolve().parent
for src in sorted((here / "src").glob("*.def.txt")):
    name = src.name[: -len(".txt")]
    text = src.read_text(encoding="utf-8").replace("\n", "\r\n")
    out = here / name if name == "faults.def" else here / "corpus" / name
    out.write_bytes(text.encode("cp932"))
    print(out.relative_to(here))
