"""tamsel over many files and folders, and how it writes over what is there already."""

import os
import pty
import re
import select
import shutil
import stat
import subprocess
import tempfile
import threading
import time
from pathlib import Path

import pytest

from cli import site_page, EVERYTHING, NOBODY, TAMSEL, tamsel, tamsel_as_nobody, write
from tamselpython import parse_string

ROOT = Path(__file__).resolve().parents[2]


@pytest.fixture
def tree(tmp_path):
    """A folder of outlines, with what a folder walk must pass over."""
    notes = tmp_path / "notes"
    write(notes / "b.org", "* B\n** bad!\n")
    write(notes / "a.org", "* A [[x y][z]]\n")
    write(notes / "sub" / "c.org", "**** four\n*** C #t\n")
    write(notes / "sub" / "deeper" / "d.org", "* D\n")
    write(notes / "readme.txt", "* not an outline\n")
    write(notes / ".hidden" / "e.org", "* hidden!\n")
    write(notes / ".#a.org", "* an editor's lock file!\n")
    return notes


def test_a_folder_converts_to_the_same_bytes_as_each_file_alone(tree, tmp_path):
    out = tmp_path / "site"
    done = tamsel(tree, "-d", out)
    assert (done.returncode, done.stdout, done.stderr) == (0, b"", b"")
    written = sorted(str(p.relative_to(out)) for p in out.rglob("*") if p.is_file())
    # The record of what was written, which a later run reads, and the outputs.
    assert written == [".tamsel-record", "a.html", "b.html", "sub/c.html", "sub/deeper/d.html"]
    for name in written[1:]:
        source = tree / name.replace(".html", ".org")
        assert (out / name).read_bytes() == tamsel(source).stdout


def test_files_and_folders_together_with_pages_titled_by_their_file(tree, tmp_path):
    single = write(tmp_path / "single.org", "* S\n")
    out = tmp_path / "site"
    assert tamsel(single, tree, "-d", out, "--page").returncode == 0
    # The tree's tag has a page, which every page's header leads to.
    header = b'<nav class="site"><a href="tags/index.html">Tags</a></nav>\n'
    assert (out / "single.html").read_bytes() == site_page(tamsel(single, "--page").stdout, header, single)
    assert b"<title>c</title>" in (out / "sub" / "c.html").read_bytes()


def test_check_over_a_tree_reports_in_path_order_whatever_the_threads(tree, tmp_path):
    extra = write(tmp_path / "extra.org", "* x!\n")
    expected = (
        f"{tree}/b.org:2:7: unexpected '!'; expected {EVERYTHING} [E101]\n"
        f"{tree}/sub/c.org:1:1: not listed: only levels one to three become items [E102]\n"
        f"{extra}:1:4: unexpected '!'; expected {EVERYTHING} [E101]\n"
        "3 findings (E101 \u00d72, E102 \u00d71) in 3 of 5 files\n"
    )
    for jobs in ("1", "2", "8"):
        done = tamsel("--check", "-j", jobs, tree, extra)
        assert (done.returncode, done.stdout, done.stderr.decode()) == (1, b"", expected)


def test_an_unreadable_input_is_reported_and_the_rest_are_done(tree, tmp_path):
    out = tmp_path / "site"
    missing = tmp_path / "missing.org"
    done = tamsel(missing, tree, "-d", out)
    assert done.returncode == 2
    assert done.stderr.decode() == f"tamsel: error: {missing}: cannot open: No such file or directory\n"
    assert (out / "sub" / "deeper" / "d.html").exists()
    checked = tamsel("--check", tree / "a.org", missing)
    assert (checked.returncode, checked.stderr.decode()) == (2, f"tamsel: error: {missing}: cannot open: No such file or directory\n")


def test_a_link_to_nothing_is_reported_in_path_order_and_the_rest_are_done(tree, tmp_path):
    (tree / "aa.org").symlink_to(tmp_path / "gone.org")
    (tree / "not-an-outline").symlink_to(tmp_path / "gone")
    done = tamsel("--check", tree)
    assert done.returncode == 2
    lines = done.stderr.decode().splitlines()
    assert lines[0] == f"tamsel: error: {tree}/aa.org: cannot open: No such file or directory"
    assert lines[1].startswith(f"{tree}/b.org:2:7: unexpected '!'")
    # The summary counts the files that could not be read among those checked.
    assert lines[3:] == ["2 findings (E101 \u00d71, E102 \u00d71) in 2 of 5 files"]


def test_a_folder_without_outlines_is_noted(tmp_path):
    write(tmp_path / "empty" / "readme.txt", "* no outline\n")
    write(tmp_path / "empty" / ".hidden" / "a.org", "* hidden\n")
    for args in (["--check"], ["-d", tmp_path / "site"]):
        done = tamsel(*args, tmp_path / "empty")
        assert (done.returncode, done.stderr.decode()) == (0, f"tamsel: note: {tmp_path}/empty: no outline (*.org) below this folder\n")


def test_an_output_folder_that_cannot_be_made_is_reported_once(tree, tmp_path):
    blocked = write(tmp_path / "blocked", "a file, not a folder")
    done = tamsel(tree, "-d", blocked / "site")
    assert (done.returncode, done.stderr.decode()) == (2, f"tamsel: error: {blocked}: cannot make folder: Not a directory\n")
    done = tamsel(tree, "-d", blocked)
    assert (done.returncode, done.stderr.decode()) == (2, f"tamsel: error: {blocked}: cannot make folder: Not a directory\n")
    with tempfile.TemporaryDirectory(dir="/tmp") as folder:
        # A tree nobody may read, and a folder nobody may not write.
        readable = shutil.copytree(tree, f"{folder}/tree")
        os.chmod(folder, 0o555)
        done = tamsel_as_nobody(readable, "-d", f"{folder}/site")
        assert (done.returncode, done.stderr.decode()) == (2, f"tamsel: error: {folder}/site: cannot make folder: Permission denied\n")
        os.chmod(folder, 0o755)
        os.mkdir(f"{folder}/site", 0o555)
        done = tamsel_as_nobody(readable, "-d", f"{folder}/site")
        assert (done.returncode, done.stderr.decode()) == (2, f"tamsel: error: {folder}/site: cannot write into folder: Permission denied\n")


def test_two_inputs_for_one_output_are_refused_before_anything_is_written(tmp_path):
    first = write(tmp_path / "x" / "notes.org", "* 1\n")
    second = write(tmp_path / "y" / "notes.org", "* 2\n")
    third = write(tmp_path / "z" / "notes.org", "* 3\n")
    out = tmp_path / "site"
    done = tamsel(first, second, third, "-d", out)
    assert done.returncode == 2
    assert done.stderr.decode() == (
        f"tamsel: error: {out}/notes.html: would be written from both {first} and {second}\n"
        f"tamsel: error: {out}/notes.html: would be written from both {first} and {third}\n"
    )
    assert not out.exists()


@pytest.mark.parametrize(
    "args, message",
    [
        (["a.org", "b.org"], "several inputs, or a folder, are converted with -d/--output-dir DIR"),
        (["a.org", "b.org", "-d", "out", "--page", "--title", "T"], "--title names the page of one input"),
    ],
)
def test_usage_errors_of_several_inputs(tmp_path, args, message):
    done = tamsel(*args, cwd=tmp_path)
    assert done.returncode == 2 and message in done.stderr.decode()


def test_writing_over_a_file_keeps_its_mode_owner_and_group(tmp_path):
    out = write(tmp_path / "out.html", "old")
    os.chmod(out, 0o640)
    os.chown(out, NOBODY, NOBODY)
    assert tamsel(write(tmp_path / "in.org", "* a\n"), "-o", out).returncode == 0
    info = out.stat()
    assert (stat.S_IMODE(info.st_mode), info.st_uid, info.st_gid) == (0o640, NOBODY, NOBODY)
    assert out.read_text() == parse_string("* a\n")


def test_a_link_as_output_is_written_through_and_stays_a_link(tmp_path):
    target = write(tmp_path / "real" / "page.html", "old")
    link = tmp_path / "page.html"
    link.symlink_to(Path("real") / "page.html")
    assert tamsel(write(tmp_path / "in.org", "* a\n"), "-o", link).returncode == 0
    assert link.is_symlink() and target.read_text() == parse_string("* a\n")


def test_a_file_the_user_may_not_write_is_refused():
    # Run as an ordinary user, in a folder that user may write: only the file forbids it.
    with tempfile.TemporaryDirectory(dir="/tmp") as folder:
        os.chmod(folder, 0o777)
        source = write(Path(folder) / "in.org", "* a\n")
        out = write(Path(folder) / "out.html", "precious")
        os.chmod(out, 0o444)
        done = tamsel_as_nobody(source, "-o", out)
        assert (done.returncode, done.stderr.decode()) == (2, f"tamsel: error: {out}: cannot write: Permission denied\n")
        assert out.read_text() == "precious"


def run_on_terminal(args, feed=None, seconds=20):
    """Runs tamsel with standard input and standard error on a terminal; returns what the
    terminal showed and the exit status. `feed(master)` types into it."""
    master, slave = pty.openpty()
    process = subprocess.Popen([str(TAMSEL), *map(str, args)], stdin=slave, stdout=subprocess.PIPE, stderr=slave)
    os.close(slave)
    if feed:
        feed(master)
    shown = b""
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        ready, _, _ = select.select([master], [], [], 0.1)
        if ready:
            try:
                chunk = os.read(master, 4096)
            except OSError:
                break
            if not chunk:
                break
            shown += chunk
        elif process.poll() is not None:
            break
    stdout = process.stdout.read()
    os.close(master)
    return shown, stdout, process.wait(timeout=seconds)


def test_reading_from_a_terminal_says_how_to_end_the_input():
    def type_an_outline(master):
        time.sleep(0.3)
        os.write(master, b"* a\n\x04")

    shown, stdout, status = run_on_terminal([], type_an_outline)
    assert status == 0 and stdout == parse_string("* a\n").encode()
    assert b"tamsel: reading an outline from the terminal; end it with Ctrl-D" in shown


@pytest.mark.slow
def test_progress_shows_on_a_terminal_while_inputs_wait_and_is_erased(tmp_path):
    fifo = tmp_path / "slow.org"
    os.mkfifo(fifo)
    first = write(tmp_path / "first.org", "* a\n")

    def fill_the_pipe_later(master):
        def later():
            time.sleep(1.5)
            with open(fifo, "w") as pipe:
                pipe.write("* b\n")
        threading.Thread(target=later, daemon=True).start()

    shown, _, status = run_on_terminal([first, fifo, "-d", tmp_path / "site", "-j", "1"], fill_the_pipe_later)
    assert status == 0
    assert b"tamsel: 1 of 2 files" in shown
    assert shown.endswith(b"\r\x1b[K")
    assert (tmp_path / "site" / "slow.html").read_text() == parse_string("* b\n")


def test_no_progress_when_standard_error_is_not_a_terminal(tree, tmp_path):
    assert tamsel(tree, "-d", tmp_path / "site").stderr == b""


def test_a_file_in_a_folder_the_user_may_not_write_is_written_in_place():
    # As cp writes it: the file may be written, but no temporary file can be made beside it.
    with tempfile.TemporaryDirectory(dir="/tmp") as folder:
        os.chmod(folder, 0o755)
        source = write(Path(folder) / "in.org", "* a [[x]]\n")
        locked = Path(folder) / "ro"
        out = write(locked / "out.html", "precious " * 100)
        for path in (locked, out):
            os.chown(path, NOBODY, NOBODY)
        os.chmod(out, 0o640)
        os.chmod(locked, 0o555)
        done = tamsel_as_nobody(source, "-o", out)
        assert (done.returncode, done.stderr) == (0, b"")
        assert out.read_text() == parse_string("* a [[x]]\n")
        assert (out.stat().st_mode & 0o777, sorted(p.name for p in locked.iterdir())) == (0o640, ["out.html"])
        # A new file there cannot be written at all.
        done = tamsel_as_nobody(source, "-o", locked / "new.html")
        assert (done.returncode, done.stderr.decode()) == (
            2, f"tamsel: error: {locked}/new.html: cannot write: Permission denied\n")


def test_converting_a_tree_again_leaves_the_outputs_that_would_not_change_as_they_are(tree, tmp_path):
    out = tmp_path / "site"
    assert tamsel(tree, "-d", out).returncode == 0
    before = {p: (p.stat().st_ino, p.stat().st_mtime_ns) for p in out.rglob("*.html")}
    time.sleep(0.01)
    write(tree / "a.org", "* A changed\n")
    write(tree / "sub" / "c.org", "**** four\n*** C #t\n* longer\n")
    write(tree / "b.org", "* b\n")  # the same length
    assert tamsel(tree, "-d", out).returncode == 0
    changed = {p.relative_to(out).as_posix() for p, was in before.items()
               if (p.stat().st_ino, p.stat().st_mtime_ns) != was}
    assert changed == {"a.html", "b.html", "sub/c.html"}
    for name in ["a.html", "b.html", "sub/c.html", "sub/deeper/d.html"]:
        assert (out / name).read_bytes() == tamsel(tree / name.replace(".html", ".org")).stdout
    assert [p for p in out.rglob(".*") if p.name != ".tamsel-record"] == []


def durable_writes(args, tmp_path):
    """Runs tamsel with `args` under strace; returns the flushes, renames and folders made that
    succeeded, in the order they happened: ("flush", path), ("rename", temporary, target),
    ("mkdir", path), ("create", path), and ("sync", the folder it was asked through) for a
    flush of a whole filesystem."""
    log = tmp_path / "strace.log"
    # Not -z for the calls that succeeded: with it, strace may leave out a call's resumption
    # after another thread cut it short. Failed calls are passed over here instead.
    subprocess.run(["strace", "-f", "-y", "-o", log, "-e", "trace=sync,syncfs,fsync,fdatasync,sync_file_range,rename,renameat,renameat2,mkdir,mkdirat,openat",
                    TAMSEL, *map(str, args)], check=True, capture_output=True, timeout=120,
                   # LeakSanitizer cannot run under ptrace; the other tests look for leaks.
                   env={**os.environ, "ASAN_OPTIONS": "detect_leaks=0"})
    events = []
    unfinished = {}  # a call of each thread another's line cut short, until it resumes
    for raw in log.read_text().splitlines():
        pid, _, line = raw.partition(" ")
        line = line.lstrip()  # strace pads a short pid to its column
        if line.endswith("<unfinished ...>"):
            unfinished[pid] = line.removesuffix("<unfinished ...>").rstrip()
            continue
        if m := re.match(r"<\.\.\. \w+ resumed>(.*)", line):
            line = unfinished.pop(pid, "") + m[1]
        if re.search(r"\) += -1 ", line):
            continue
        # On ext4 with a journal, a file's write-back waited for is made durable by the
        # flush of its folder, which commits the journal.
        if m := re.search(r"\b(fsync|fdatasync|sync_file_range)\(\d+<([^>]*)>(.*WAIT_AFTER)?", line):
            if m[1] != "sync_file_range" or m[3]:
                events.append(("flush", m[2]))
        elif m := re.search(r'\brename\("([^"]*)", "([^"]*)"', line):
            events.append(("rename", m[1], m[2]))
        elif m := re.search(r'\brenameat2?\(\w+<([^>]*)>, "([^"]*)", \w+<([^>]*)>, "([^"]*)"', line):
            events.append(("rename", os.path.normpath(os.path.join(m[1], m[2])), os.path.normpath(os.path.join(m[3], m[4]))))
        elif m := re.search(r'\bmkdir\("([^"]*)"', line):
            events.append(("mkdir", m[1]))
        elif m := re.search(r'\bmkdirat\(\d+<([^>]*)>, "([^"]*)"', line):
            events.append(("mkdir", os.path.join(m[1], m[2])))
        elif m := re.search(r"\bsyncfs\(\d+<([^>]*)>\)\s*= 0", line):  # strace pads short lines
            events.append(("sync", m[1]))
        elif re.search(r"\bsync\(", line):
            events.append(("sync", "/"))
        elif m := re.search(r'\bopenat\(\w+<([^>]*)>, "([^"]*)", [^)]*O_CREAT[^)]*\)\s*= \d+', line):
            events.append(("create", os.path.normpath(os.path.join(m[1], m[2]))))
    return events


@pytest.mark.slow
@pytest.mark.skipif(shutil.which("strace") is None, reason="needs strace (make test installs it)")
def test_outputs_are_flushed_before_their_rename_and_their_folders_after_it(tree, tmp_path):
    """An output is on the disk before it is renamed, and the rename after: one output waits on
    its own flush alone, never on a flush of the whole filesystem; a batch of them is flushed
    either file by file (where the flush of a folder commits what was written before it, as on
    ext4 with a journal) or with its filesystem, once between their writing and their renames
    and once after."""
    out = tmp_path / "site"
    single = tmp_path / "one.html"
    for args in [(tree, "-d", out, "-j", "2"), (tree / "a.org", "-o", single)]:
        events = durable_writes(args, tmp_path)
        if "-o" in args:
            assert not [e for e in events if e[0] == "sync"]
        renames = [e for e in events if e[0] == "rename"]
        assert len(renames) == (4 + 1 if "-d" in args else 1)  # and the record of -d
        for at, event in enumerate(events):
            if event[0] == "rename":
                created = max(i for i, e in enumerate(events[:at]) if e == ("create", event[1]))
                between = events[created:at]
                assert ("flush", event[1]) in between or any(e[0] == "sync" for e in between), \
                    f"{event[1]} renamed before it was flushed"
                assert ("flush", os.path.dirname(event[2])) in events[at:] or any(e[0] == "sync" for e in events[at:]), \
                    f"the folder of {event[2]} not flushed"
            elif event[0] == "mkdir":
                assert ("flush", os.path.dirname(event[1])) in events[at:], f"the folder of {event[1]} not flushed"
        assert sum(e[0] == "mkdir" for e in events) == (3 if "-d" in args else 0)  # site, sub, deeper
