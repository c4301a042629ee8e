#!/usr/bin/env python3
"""Writes the licence notices of what the Windows executable links statically.

    notices.py OUTPUT NAME=COPYRIGHT[:PREFIX] ...

Each COPYRIGHT is a Debian machine-readable copyright file. Without PREFIX it
is copied whole; with PREFIX only the paragraphs whose Files patterns start
with PREFIX (their tests left out) are kept, with the stand-alone License
paragraphs they name. The output has CR LF line ends.
"""
import sys


def paragraphs(text):
    para = []
    for line in text.splitlines():
        if line.strip() == "":
            if para:
                yield para
            para = []
        else:
            para.append(line)
    if para:
        yield para


def field(para, name):
    """The value of a field: its first line and continuation lines."""
    lines = None
    for line in para:
        if lines is None:
            if line.lower().startswith(name.lower() + ":"):
                lines = [line.split(":", 1)[1].strip()]
        elif line[:1] in (" ", "\t"):
            lines.append(line.strip())
        else:
            break
    return lines


def licence_names(value):
    return {n.strip() for n in value.replace(" and ", " or ").split(" or ") if n.strip()}


def select(text, prefix):
    paras = list(paragraphs(text))
    chosen, wanted = [], set()
    for para in paras:
        files = field(para, "Files")
        if not files:
            continue
        patterns = " ".join(files).split()
        if any(p.startswith(prefix) and "/tests" not in p for p in patterns):
            chosen.append(para)
            licence = field(para, "License")
            if licence and len(licence) == 1:
                wanted |= licence_names(licence[0])
    for para in paras:
        licence = field(para, "License")
        if not field(para, "Files") and licence and licence[0] in wanted:
            chosen.append(para)
    if not chosen:
        sys.exit(f"notices.py: no paragraph for {prefix}")
    return "\n\n".join("\n".join(p) for p in chosen) + "\n"


def main(argv):
    if len(argv) < 3:
        sys.exit(__doc__)
    out = [
        "QUORVINE for Windows: notices of the libraries in quorvine.exe",
        "",
        "quorvine.exe is linked statically with the libraries below. Their",
        "copyright and licence texts follow, as Debian records them for the",
        "sources the executable was built from. (The GCC runtime libraries it",
        "also contains are covered by the GCC Runtime Library Exception, which",
        "asks for no notice.)",
        "",
    ]
    for spec in argv[2:]:
        name, source = spec.split("=", 1)
        path, _, prefix = source.partition(":")
        with open(path, encoding="utf-8") as f:
            text = f.read()
        body = select(text, prefix) if prefix else text
        rule = "=" * 72
        out += [rule, name, rule, "", body.rstrip("\n"), ""]
    data = "\n".join(out) + "\n"
    with open(argv[1], "wb") as f:
        f.write(data.replace("\r\n", "\n").replace("\n", "\r\n").encode("utf-8"))


if __name__ == "__main__":
    main(sys.argv)
