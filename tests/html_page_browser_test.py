#!/usr/bin/env python3
"""The preview's page (--html) in a real browser.

Makes the page of the bundled example and of an area made here (art, a cut
FILE_ID.ANS, an archive with a comment and a hostile name, a description
holding markup), checks that the markup is well-formed, then opens each page
in headless Chromium: the rendered DOM must hold the sections, the marks and
the colours, and no script may have run; a screenshot must show the board's
colours and the marks.

  html_page_browser_test.py QUORVINE EXAMPLES [--keep DIR]

SKIPPED (status 77) when chromium is not on PATH; --keep DIR keeps the
screenshots (example.png, area.png) in DIR.
"""
import html.parser
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import zipfile
import zlib

VOID = {"meta", "br", "img", "hr", "input", "link"}


class Balance(html.parser.HTMLParser):
    """Every element opened is closed, in order."""

    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.stack, self.errors = [], []

    def handle_starttag(self, tag, attrs):
        if tag not in VOID:
            self.stack.append(tag)

    def handle_startendtag(self, tag, attrs):
        if tag not in VOID:
            self.errors.append(f"<{tag}/> is not a void element")

    def handle_endtag(self, tag):
        if not self.stack or self.stack[-1] != tag:
            self.errors.append(f"</{tag}> closes {self.stack[-1] if self.stack else 'nothing'}")
        else:
            self.stack.pop()


def well_formed(text):
    checker = Balance()
    checker.feed(text)
    checker.close()
    return checker.errors + [f"<{tag}> never closed" for tag in checker.stack]


def png_pixels(path):
    """The RGB pixels of an 8-bit, non-interlaced RGB or RGBA PNG, as a set."""
    data = open(path, "rb").read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG"
    at, idat, width, height, kind = 8, b"", 0, 0, 0
    while at < len(data):
        size, name = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + size]
        if name == b"IHDR":
            width, height, depth, kind, _, _, interlace = struct.unpack(">IIBBBBB", body)
            assert depth == 8 and kind in (2, 6) and interlace == 0, "unexpected PNG form"
        elif name == b"IDAT":
            idat += body
        at += 12 + size
    step = 3 if kind == 2 else 4
    raw, stride = zlib.decompress(idat), width * step
    previous, colours, pos = bytearray(stride), set(), 0
    for _ in range(height):
        kind_of_filter, line = raw[pos], bytearray(raw[pos + 1:pos + 1 + stride])
        pos += 1 + stride
        for i in range(stride):
            left = line[i - step] if i >= step else 0
            up = previous[i]
            corner = previous[i - step] if i >= step else 0
            if kind_of_filter == 1:
                line[i] = (line[i] + left) & 255
            elif kind_of_filter == 2:
                line[i] = (line[i] + up) & 255
            elif kind_of_filter == 3:
                line[i] = (line[i] + (left + up) // 2) & 255
            elif kind_of_filter == 4:
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                line[i] = (line[i] + (left if pa <= pb and pa <= pc else up if pb <= pc else corner)) & 255
        for i in range(0, stride, step):
            colours.add((line[i], line[i + 1], line[i + 2]))
        previous = line
    return colours


def sauce(width, ice):
    record = bytearray(b"SAUCE00" + b" " * 121)
    record[94], record[95] = 1, 1
    record[96:98] = struct.pack("<H", width)
    record[104], record[105] = 0, 1 if ice else 0
    return b"\x1a" + bytes(record)


HOSTILE_TEXT = (b"Handy tool v3\r\n</pre><script>alert(1)</script>\r\n"
                b"<script>document.documentElement.setAttribute('data-ran','1')</script>\r\n"
                b"Call Ye Olde BBS 555-1234\r\n")


def make_area(root):
    """A file area with art, a cut FILE_ID.ANS, a comment, a hostile name."""
    area = os.path.join(root, "area")
    os.makedirs(os.path.join(area, "loose"))
    with open(os.path.join(area, "loose", "FILE_ID.DIZ"), "wb") as f:
        f.write(HOSTILE_TEXT)
    with zipfile.ZipFile(os.path.join(area, "<script>&\"'.zip"), "w") as z:
        z.writestr("FILE_ID.DIZ", b"\xc9\xcd\xcd\xcd\xbb Boxed art \xb0\xb1\xb2\xdb\r\n"
                   b"Call Ye Olde BBS 555-1234\r\n")
        z.writestr("TOOL.EXE", b"MZ" + b"\0" * 64)
        z.comment = b"Uploaded at Ye Olde BBS\r\nCall Ye Olde BBS 555-1234\r\n"
    with zipfile.ZipFile(os.path.join(area, "clean.zip"), "w") as z:
        z.writestr("FILE_ID.DIZ", b"Nothing to cut here\r\n")
    os.makedirs(os.path.join(area, "art"))
    ans = os.path.join(area, "art", "FILE_ID.ANS")
    with open(ans, "wb") as f:
        f.write(b"\x1b[?7h\x1b[255D\x1b[0;1;33;44m\xdb\xdb\xdb GREAT TOOL \xdb\xdb\xdb\x1b[0m\r\n"
                b"\x1b[5;41m\xb0\xb1\xb2 iCE \xb2\xb1\xb0\x1b[0m\r\n"
                b"\x1b[1;31mCall Ye Olde BBS 555-1234\x1b[0m\r\n" + sauce(40, True))
    with open(os.path.join(root, "list.bad"), "wb") as f:
        f.write(b"Call Ye Olde BBS 555-1234\r\n")
    return area, ans


def chromium(binary, profile, *args):
    command = [binary, "--headless", "--disable-gpu", "--disable-background-networking",
               "--disable-component-update", "--disable-sync", "--no-first-run",
               f"--user-data-dir={profile}"]
    if os.geteuid() == 0:
        command.append("--no-sandbox")
    result = subprocess.run(command + list(args), capture_output=True, timeout=180,
                            stdin=subprocess.DEVNULL)
    return result


def main():
    args = sys.argv[1:]
    keep = None
    if "--keep" in args:
        keep = args[args.index("--keep") + 1]
        del args[args.index("--keep"):args.index("--keep") + 2]
    quorvine, examples = os.path.abspath(args[0]), os.path.abspath(args[1])
    failures = []

    def check(ok, what):
        if not ok:
            failures.append(what)

    with tempfile.TemporaryDirectory() as root:
        shutil.copytree(examples, os.path.join(root, "ex"))
        node = os.path.join(root, "ex", "node")
        example_page = os.path.join(root, "example.html")
        text = subprocess.run([quorvine, "--html", example_page, "--preview", "../bbs"], cwd=node,
                              capture_output=True, stdin=subprocess.DEVNULL)
        check(text.returncode == 0, f"the example's preview: status {text.returncode}")
        plain = subprocess.run([quorvine, "--preview", "../bbs"], cwd=node, capture_output=True,
                               stdin=subprocess.DEVNULL)
        check(plain.stdout == text.stdout, "--html changed the text preview")

        area, _ = make_area(root)
        area_page = os.path.join(root, "area.html")
        run = subprocess.run([quorvine, "--list", os.path.join(root, "list.bad"), "--html",
                              area_page, "--preview", area], cwd=root, capture_output=True,
                             stdin=subprocess.DEVNULL)
        check(run.returncode == 0, f"the area's preview: status {run.returncode} {run.stderr!r}")

        pages = {"example": example_page, "area": area_page}
        for name, page in pages.items():
            for error in well_formed(open(page, encoding="utf-8").read()):
                failures.append(f"{name}: {error}")

        browser = shutil.which("chromium")
        if browser is None:
            for failure in failures:
                print("FAIL:", failure)
            print("html_page_browser_test: SKIPPED (no chromium on PATH)")
            return 1 if failures else 77

        profile = os.path.join(root, "profile")
        doms = {}
        for name, page in pages.items():
            result = chromium(browser, profile, "--dump-dom", "file://" + page)
            check(result.returncode == 0, f"{name}: chromium --dump-dom: {result.returncode}")
            doms[name] = result.stdout.decode("utf-8", "replace")
            shot = os.path.join(root, name + ".png")
            result = chromium(browser, profile, "--window-size=1200,1400",
                              "--hide-scrollbars", f"--screenshot={shot}", "file://" + page)
            check(os.path.exists(shot), f"{name}: no screenshot")
            if keep and os.path.exists(shot):
                os.makedirs(keep, exist_ok=True)
                shutil.copy(shot, os.path.join(keep, name + ".png"))

        for name, dom in doms.items():
            check("</main>" in dom and "<header>" in dom, f"{name}: the page did not render")
            check("<script" not in dom.lower(), f"{name}: a script element is in the DOM")
            check(not re.search(r"<html[^>]*data-ran", dom), f"{name}: a script ran")
            check("<del>" in dom, f"{name}: no cut is marked")
        example = doms["example"]
        check(example.count('<section class="d">') == 1, "example: not one section")
        check("Uploaded to The Rusty Anchor BBS</del>" in example,
              "example: the cut line is not marked")
        dom = doms["area"]
        sections = re.findall(r'<section class="d">.*?</section>', dom, re.S)
        check(len(sections) == 3, f"area: {len(sections)} sections, not 3")
        titles = [re.search(r'<span class="path">(.*?)</span>', s).group(1) for s in sections]
        check(any("&lt;script&gt;&amp;\"'.zip: FILE_ID.DIZ" in t for t in titles),
              f"area: the hostile name is not shown as text: {titles}")
        check("&lt;/pre&gt;&lt;script&gt;alert(1)&lt;/script&gt;" in dom,
              "area: the description's markup is not shown as text")
        hostile = [s for s in sections if ".zip: FILE_ID.DIZ" in s]
        check(len(hostile) == 1 and "new comment" in hostile[0] and
              "Uploaded at Ye Olde BBS" in hostile[0] and
              "Call Ye Olde BBS 555-1234</del>" in hostile[0],
              "area: the archive's comment is not shown beside its description, its cut marked")
        # Found by the walk of the area, as a FILE_ID.DIZ is.
        ansi = [s for s in sections if "FILE_ID.ANS</span>" in s]
        check(len(ansi) == 1, "area: no section for the FILE_ID.ANS")
        if ansi:
            check('<pre class="screen ansi">' in ansi[0], "area: the ANS is not drawn")
            check('class="f11 b4"' in ansi[0], "area: no bright yellow on blue")
            check('class="f7 b9"' in ansi[0], "area: no iCE background")
            check(re.search(r'<del><span class="f9 b0">Call Ye Olde BBS 555-1234', ansi[0]),
                  "area: the ANS's cut cells are not marked")
            check("\u2588\u2588\u2588 GREAT TOOL" in ansi[0], "area: CP437 blocks are not mapped")
        check("\u2554\u2550\u2550\u2550\u2557 Boxed art \u2591\u2592\u2593\u2588" in dom,
              "area: the box art is not mapped to Unicode")
        check("clean.zip: FILE_ID.DIZ" in dom and '<details class="not-cut">' in dom,
              "area: the description without a cut is not listed")

        colours = png_pixels(os.path.join(root, "area.png"))
        for rgb, what in [((0xff, 0xff, 0x55), "bright yellow"), ((0x00, 0x00, 0xaa), "blue"),
                          ((0xff, 0x55, 0x55), "bright red"), ((0x5c, 0x0a, 0x0a), "the mark")]:
            check(rgb in colours, f"area.png: no {what} pixel {rgb}")

    for failure in failures:
        print("FAIL:", failure)
    print("1 passed, 0 failed" if not failures else "0 passed, 1 failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
