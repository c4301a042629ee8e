#!/usr/bin/env python3
"""The Windows boards' calls, under wine, on ZIP archives made by Info-ZIP zip
and read back with unzip -p and unzip -t:

- Synchronet and WWIV start quorvine.exe itself with the README's line, the
  upload's path put in for "%f" (WWIV: "%2\%3"); board_start.exe hands
  exactly that line to CreateProcess. Mystic hands its line to cmd /C.
  Names that a command interpreter would split or expand (&, ^, %, !,
  parentheses, quotes, spaces) must reach quorvine as they are, or, where
  cmd replaces a %NAME% pair, name no file: each upload is cleaned and kept,
  or kept as it was, with status 0.
- WWIV starts the batch-file wrapper through cmd /c, with the area's
  directory (split where it holds a space) and the file's name.

This runs on the build machine, not under wine: a Windows program under wine
cannot wait for the Linux programs zip and unzip.

  contrib_windows_e2e.py QUORVINE_EXE SOURCE_DIR BOARD_START_EXE
Exit status 0 when every case passes, 1 when one fails, 77 when zip, unzip or
wine is missing (skipped).
"""
import ntpath
import os
import shutil
import subprocess
import sys
import tempfile

DESCRIPTION = b"Widget 1.0\r\nVisit The Rusty Anchor BBS\r\n"
README = b"Readme of the widget.\r\n"
OLD_TIME = 946684800  # 2000-01-01, the uploads' modification time
SETTING = b'set "QUORVINE_WORK=C:\\QUORVINE"'
# The upload names of the direct start: each holds what cmd would take apart.
UPLOADS = ["ed&d101a.zip", "up^per.zip", "100%off.zip", "wow!now.zip", "set(1).zip",
           "it's.zip", "two words.zip", "all &^%!()' of it.zip", "%PATH%.zip"]


def windows_path(path):
    """The path as a program under wine names it: on its Z: drive."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def run(argv, cwd, env=None):
    return subprocess.run(argv, cwd=cwd, stdin=subprocess.DEVNULL, capture_output=True,
                          timeout=120, env=dict(os.environ, LANG="C", TZ="UTC0", **(env or {})))


def make_board(root, exe, source, wrapper=None):
    """quorvine.exe (and the wrapper, its one setting naming the work
    directory) in quorvine/, the work directory, and the board's node
    directory."""
    for name in ["quorvine", "work", "upload", "target", "lists", "node", "stage", "files"]:
        os.makedirs(os.path.join(root, name))
    if wrapper:
        with open(os.path.join(source, "contrib", wrapper), "rb") as f:
            script = f.read()
        if SETTING not in script:
            raise SystemExit(wrapper + ": no work directory setting")
        script = script.replace(
            SETTING,
            b'set "QUORVINE_WORK=' + windows_path(os.path.join(root, "work")).encode() + b'"')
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


def make_upload(root, folder, name):
    os.makedirs(os.path.join(root, folder), exist_ok=True)
    target = os.path.join(root, folder, name)
    zipped = run(["zip", "-q", "-X", target, "FILE_ID.DIZ", "README.TXT"], os.path.join(root, "stage"))
    if zipped.returncode != 0:
        raise SystemExit("zip failed: " + zipped.stderr.decode(errors="replace"))
    os.utime(target, (OLD_TIME, OLD_TIME))
    return target


def unzip(archive, *args):
    return run(["unzip"] + list(args[:1]) + [archive] + list(args[1:]), os.path.dirname(archive))


def read(path):
    try:
        with open(path, "rb") as f:
            return f.read()
    except OSError:
        return None


def search_dir_description(root):
    """The run's FILE_ID.DIZ in search_dir, in whatever case Windows wrote it
    (this file system tells case, Windows does not)."""
    names = [n for n in os.listdir(os.path.join(root, "upload")) if n.lower() == "file_id.diz"]
    return read(os.path.join(root, "upload", names[0])) if len(names) == 1 else None


def cleaned_checks(root, archive, status):
    cleaned = unzip(archive, "-p", "FILE_ID.DIZ").stdout
    return [
        ("ends with 0", status == 0),
        ("the upload is kept", os.path.isfile(archive)),
        ("it keeps its time", os.path.isfile(archive) and os.stat(archive).st_mtime == OLD_TIME),
        ("unzip -t passes", unzip(archive, "-tq").returncode == 0),
        ("the ad line is gone", b"Rusty Anchor" not in cleaned),
        ("the rest is kept", b"Widget 1.0" in cleaned),
        ("the entry is the run's new description", cleaned == search_dir_description(root)),
        ("the other entry is unchanged", unzip(archive, "-p", "README.TXT").stdout == README),
    ]


def board_command_line(root, archive, board):
    """The line each board forms from the README's command line: Synchronet
    puts the path in for "%f", WWIV the area's folder and the name in for
    "%2\%3" (its folder ends in a backslash), Mystic the path for "%3" and
    hands the line to cmd /C."""
    line = (windows_path(os.path.join(root, "quorvine", "quorvine.exe")) + " -C " +
            windows_path(os.path.join(root, "work")) + " --quiet --exit-zero --archive ")
    folder, name = ntpath.split(windows_path(archive))
    if board == "Synchronet":
        return line + '"' + windows_path(archive) + '"'
    if board == "WWIV":
        return line + '"' + folder + "\\" + "\\" + name + '"'
    return "cmd.exe /C" + line + '"' + windows_path(archive) + '"'


def board_starts_quorvine(root, board_start):
    checks = []
    for board in ["Synchronet", "WWIV", "Mystic"]:
        for name in UPLOADS:
            archive = make_upload(root, "files", name)
            before = read(archive)
            started = run(["wine", board_start], os.path.join(root, "node"),
                          {"QUORVINE_BOARD_COMMAND_LINE": board_command_line(root, archive, board)})
            # Only cmd replaces %NAME% (Mystic): that upload names no file then.
            if board == "Mystic" and name == "%PATH%.zip":
                checks += [(board + ": " + name + ": ends with 0", started.returncode == 0),
                           (board + ": " + name + ": kept as it was", read(archive) == before)]
                continue
            for what, ok in cleaned_checks(root, archive, started.returncode):
                checks.append((board + ": " + name + ": " + what, ok))
            checks.append((board + ": " + name + ": nothing on standard error",
                           started.stderr == b""))
    return checks


def wwiv_call(root, directory_args, name):
    wrapper = windows_path(os.path.join(root, "quorvine", "quorvine-wwiv.cmd"))
    return run(["wine", "cmd", "/c", wrapper] + directory_args + [name], os.path.join(root, "node"))


def wwiv_cleans_the_upload(root, board_start):
    checks = []
    archive = make_upload(root, "files", "GAME.ZIP")
    hook = wwiv_call(root, [windows_path(os.path.join(root, "files")) + "\\"], "GAME.ZIP")
    checks += [("files\\: " + what, ok) for what, ok in cleaned_checks(root, archive, hook.returncode)]
    # An area directory holding a space, split by the board into two arguments.
    archive = make_upload(root, "new files", "GAME.ZIP")
    hook = wwiv_call(root, [windows_path(os.path.join(root, "new")), "files"], "GAME.ZIP")
    checks += [("new files: " + what, ok)
               for what, ok in cleaned_checks(root, archive, hook.returncode)]
    return checks


def wwiv_keeps_the_upload_when_cleaning_fails(root, board_start):
    archive = make_upload(root, "files", "GAME.ZIP")
    os.remove(os.path.join(root, "lists", "quorvine.bad"))
    before = read(archive)
    hook = wwiv_call(root, [windows_path(os.path.join(root, "files"))], "GAME.ZIP")
    log = read(os.path.join(root, "work", "quorvine-hook.log")) or b""
    expected = (windows_path(archive) + ": left as it is: File not found at 2F4A:0120: ").encode()
    return [
        ("the wrapper ends with 0", hook.returncode == 0),
        ("the archive is as it was", read(archive) == before),
        ("the log names the archive and the cause", log.startswith(expected)),
        ("the log holds one line", log.count(b"\n") == 1 and b"\r" not in log.rstrip(b"\r\n")),
    ]


def kept_wrapper_cleans_the_upload(wrapper):
    def case(root, board_start):
        archive = make_upload(root, "files", "GAME.ZIP")
        path = windows_path(os.path.join(root, "quorvine", wrapper))
        hook = run(["wine", "cmd", "/c", path, windows_path(archive)], os.path.join(root, "node"))
        log = read(os.path.join(root, "work", "quorvine-hook.log")) or b""
        warning = (wrapper + ": cmd splits an upload name holding & ^ or ! before this"
                   " script starts").encode()
        return [(wrapper + ": " + what, ok)
                for what, ok in cleaned_checks(root, archive, hook.returncode)] + [
                    (wrapper + ": the hook log says first what cmd does to names",
                     log.startswith(warning) and log.count(b"\n") == 1)]
    case.__name__ = "kept_wrapper_cleans_the_upload"
    return case


def main():
    exe, source, board_start = sys.argv[1], sys.argv[2], sys.argv[3]
    missing = [tool for tool in ["zip", "unzip", "wine"] if shutil.which(tool) is None]
    if missing:
        print("SKIPPED: no " + ", ".join(missing))
        return 77
    failed = 0
    cases = [(None, board_starts_quorvine), ("quorvine-wwiv.cmd", wwiv_cleans_the_upload),
             ("quorvine-wwiv.cmd", wwiv_keeps_the_upload_when_cleaning_fails)]
    cases += [(w, kept_wrapper_cleans_the_upload(w))
              for w in ["quorvine-sbbs.cmd", "quorvine-mystic.cmd"]]
    for wrapper, case in cases:
        with tempfile.TemporaryDirectory(prefix="qvc") as root:
            make_board(root, exe, source, wrapper)
            for what, ok in case(root, board_start):
                print(("ok     " if ok else "FAILED ") + case.__name__ + ": " + what)
                failed += not ok
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
