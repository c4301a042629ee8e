#!/usr/bin/env python3
"""The batch-file wrappers of contrib/ run the way Synchronet and Mystic run
their upload testers on Windows: cmd /c WRAPPER ARCHIVE under wine, from the
board's node directory, with no console, on a ZIP archive made by Info-ZIP
zip; the archive is then read back with unzip -p and unzip -t.

This runs on the build machine, not under wine: a Windows program under wine
cannot wait for the Linux programs zip and unzip.

  contrib_windows_e2e.py QUORVINE_EXE SOURCE_DIR
Exit status 0 when every case passes, 1 when one fails, 77 when zip, unzip or
wine is missing (skipped).
"""
import os
import shutil
import subprocess
import sys
import tempfile

DESCRIPTION = b"Widget 1.0\r\nVisit The Rusty Anchor BBS\r\n"
README = b"Readme of the widget.\r\n"
SETTING = b'set "QUORVINE_WORK=C:\\QUORVINE"'
WRAPPERS = ["quorvine-sbbs.cmd", "quorvine-mystic.cmd"]


def windows_path(path):
    """The path as a program under wine names it: on its Z: drive."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def run(argv, cwd):
    return subprocess.run(argv, cwd=cwd, stdin=subprocess.DEVNULL, capture_output=True,
                          timeout=120, env=dict(os.environ, LANG="C", TZ="UTC0"))


def make_board(root, exe, source, wrapper):
    """The wrapper beside quorvine.exe, the work directory its one setting
    names, GAME.ZIP made by zip in files/, and the board's node directory."""
    for name in ["quorvine", "work", "upload", "target", "lists", "node", "stage", "files"]:
        os.makedirs(os.path.join(root, name))
    with open(os.path.join(source, "contrib", wrapper), "rb") as f:
        script = f.read()
    if SETTING not in script:
        raise SystemExit(wrapper + ": no work directory setting")
    script = script.replace(
        SETTING, b'set "QUORVINE_WORK=' + windows_path(os.path.join(root, "work")).encode() + b'"')
    with open(os.path.join(root, "quorvine", wrapper), "wb") as f:
        f.write(script)
    shutil.copy(exe, os.path.join(root, "quorvine", "quorvine.exe"))
    files = {
        "work/quorvine.cfg": b"..\\upload\r\n..\\target\r\n..\\lists\r\nNUL\r\nx\r\n",
        "lists/quorvine.bad": b"Visit The Rusty Anchor BBS\r\n",
        "stage/FILE_ID.DIZ": DESCRIPTION,
        "stage/README.TXT": README,
    }
    for name, data in files.items():
        with open(os.path.join(root, name), "wb") as f:
            f.write(data)
    zipped = run(["zip", "-q", "-X", "../files/GAME.ZIP", "FILE_ID.DIZ", "README.TXT"],
                 os.path.join(root, "stage"))
    if zipped.returncode != 0:
        raise SystemExit("zip failed: " + zipped.stderr.decode(errors="replace"))


def test_upload(root, wrapper):
    """The board's call: the archive's full path as the only argument."""
    return run(["wine", "cmd", "/c", windows_path(os.path.join(root, "quorvine", wrapper)),
                windows_path(os.path.join(root, "files", "GAME.ZIP"))], os.path.join(root, "node"))


def unzip(root, *args):
    return run(["unzip", args[0], "GAME.ZIP"] + list(args[1:]), os.path.join(root, "files"))


def read(root, name):
    try:
        with open(os.path.join(root, name), "rb") as f:
            return f.read()
    except OSError:
        return None


def search_dir_description(root):
    """The run's FILE_ID.DIZ in search_dir, in whatever case Windows wrote it
    (this file system tells case, Windows does not)."""
    names = [n for n in os.listdir(os.path.join(root, "upload")) if n.lower() == "file_id.diz"]
    return read(root, "upload/" + names[0]) if len(names) == 1 else None


def cleans_the_description(root, wrapper):
    hook = test_upload(root, wrapper)
    cleaned = unzip(root, "-p", "FILE_ID.DIZ").stdout
    return [
        ("the wrapper ends with 0", hook.returncode == 0),
        ("unzip -t passes", unzip(root, "-tq").returncode == 0),
        ("the ad line is gone", b"Rusty Anchor" not in cleaned),
        ("the rest is kept", b"Widget 1.0" in cleaned),
        ("the entry is the run's new description", cleaned == search_dir_description(root)),
        ("the other entry is unchanged", unzip(root, "-p", "README.TXT").stdout == README),
    ]


def keeps_the_upload_when_cleaning_fails(root, wrapper):
    os.remove(os.path.join(root, "lists", "quorvine.bad"))
    before = read(root, "files/GAME.ZIP")
    hook = test_upload(root, wrapper)
    log = read(root, "work/quorvine-hook.log") or b""
    return [
        ("the wrapper ends with 0", hook.returncode == 0),
        ("the archive is as it was", read(root, "files/GAME.ZIP") == before),
        ("the failure is in the hook log", b"quorvine ended with status 255" in log),
    ]


def main():
    exe, source = sys.argv[1], sys.argv[2]
    missing = [tool for tool in ["zip", "unzip", "wine"] if shutil.which(tool) is None]
    if missing:
        print("SKIPPED: no " + ", ".join(missing))
        return 77
    failed = 0
    for wrapper in WRAPPERS:
        for case in [cleans_the_description, keeps_the_upload_when_cleaning_fails]:
            with tempfile.TemporaryDirectory(prefix="qvc") as root:
                make_board(root, exe, source, wrapper)
                for what, ok in case(root, wrapper):
                    print(("ok     " if ok else "FAILED ") + wrapper + ", " + case.__name__ +
                          ": " + what)
                    failed += not ok
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
