#!/usr/bin/env python3
"""The upload check-packages hands the installed hook, and the look at it
afterwards.

  upload_zip.py pick CORPUS UPLOAD LIST AD
      UPLOAD: the first ZIP of CORPUS/zip whose description holds one of the
      lines of CORPUS/ad-lines.txt; LIST: those lines, CR LF after each; AD:
      the line found. Without the corpus (or no such ZIP) a ZIP made here,
      with a list of its one ad line, and a SKIPPED line on standard output.
  upload_zip.py cleaned ARCHIVE AD
      Status 0 when ARCHIVE tests clean and its description no longer holds
      AD (a former line break counts as a space).
"""
import os
import sys
import zipfile


def description(path):
    """The description the archive mode picks: FILE_ID.DIZ in any case, the
    shallowest first."""
    with zipfile.ZipFile(path) as archive:
        if archive.testzip() is not None:
            return None
        names = [n for n in archive.namelist()
                 if n.replace("\\", "/").rsplit("/", 1)[-1].lower() == "file_id.diz"]
        if not names:
            return None
        return archive.read(min(names, key=lambda n: n.replace("\\", "/").count("/")))


def pick(corpus, upload, list_path, ad_path):
    zips = os.path.join(corpus, "zip")
    lines_path = os.path.join(corpus, "ad-lines.txt")
    if os.path.isdir(zips) and os.path.isfile(lines_path):
        ads = [a for a in open(lines_path, "rb").read().split(b"\r\n") if a]
        for name in sorted(os.listdir(zips)):
            path = os.path.join(zips, name)
            if not zipfile.is_zipfile(path):
                continue
            text = (description(path) or b"").replace(b"\r\n", b" ")
            found = [a for a in ads if a[:80] in text]
            if found:
                print("check-packages: the upload is %s of the corpus" % name)
                open(upload, "wb").write(open(path, "rb").read())
                open(list_path, "wb").write(b"".join(a + b"\r\n" for a in ads))
                open(ad_path, "wb").write(found[0][:80])
                return 0
    print("check-packages: SKIPPED the corpus upload: no ZIP with an ad line in %s; "
          "a generated one instead" % zips)
    ad = b"Uploaded to The Night BBS, Node 2"
    with zipfile.ZipFile(upload, "w", zipfile.ZIP_DEFLATED) as archive:
        archive.writestr("TOOL.EXE", b"MZ" + bytes(500))
        archive.writestr("FILE_ID.DIZ", b"Tool v1.0 - a small tool\r\n" + ad + b"\r\n")
    open(list_path, "wb").write(ad + b"\r\n")
    open(ad_path, "wb").write(ad)
    return 0


def cleaned(archive, ad_path):
    text = description(archive)
    if text is None:
        print("%s: no readable description" % archive, file=sys.stderr)
        return 1
    if open(ad_path, "rb").read() in text.replace(b"\r\n", b" "):
        print("%s: the ad line is still there" % archive, file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    if len(sys.argv) == 6 and sys.argv[1] == "pick":
        sys.exit(pick(*sys.argv[2:]))
    if len(sys.argv) == 4 and sys.argv[1] == "cleaned":
        sys.exit(cleaned(*sys.argv[2:]))
    sys.exit(__doc__)
