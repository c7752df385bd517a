"""tamsel on inputs larger than a block, and what it does to outputs: never writes over an
input, cleans up when interrupted, and writes any name a file may have."""

import os
import resource
import signal
import subprocess
import time

import pytest

from cli import EVERYTHING, SANITIZED, TAMSEL, found, tamsel, write
from tamselpython import parse_string

BLOCK = 1 << 20  # what tamsel reads at a time


def hidden(folder):
    """The files a run may have left behind, but for the record -d keeps on purpose."""
    return sorted(str(p.relative_to(folder)) for p in folder.rglob(".*") if p.name != ".tamsel-record")


def long_outline():
    """Some 3.5 MB of lines, with a line of 2.5 MB, CRLF endings, text that is not ASCII and
    a byte-order mark, so that lines and characters straddle blocks and reads."""
    parts = ["\ufeff#+TITLE: Long\n"]
    for i in range(20_000):
        parts.append(f"* item {i} [[t{i}][d]]\r\n** caf\u00e9 {i}!\n*** x #tag{i}\r\n")
    parts.append("* " + "[[a b][c]] word " * 150_000 + "\n")
    # Lines that can make no item, longer than a block: passed over as they are read.
    parts.append(" caf\u00e9 * not a heading " * 120_000 + "\r\n")
    parts.append("#" + "\u20ac" * 1_000_000 + "\n")
    parts.append("** last line without an LF\r")
    return "".join(parts)


def test_a_long_outline_converts_to_what_parse_string_returns(tmp_path):
    text = long_outline()
    source = write(tmp_path / "long.org", text)
    expected = parse_string(text[1:]).encode()
    assert len(source.read_bytes()) > 3 * BLOCK
    assert tamsel(source).stdout == expected
    assert tamsel(stdin=source.read_bytes()).stdout == expected
    assert tamsel(source, "-o", tmp_path / "out.html").returncode == 0
    assert (tmp_path / "out.html").read_bytes() == expected
    page = tamsel(source, "--page").stdout
    assert b"<title>Long</title>" in page and expected in page


def test_invalid_utf8_far_into_a_file_is_placed_and_leaves_the_output_as_it_was(tmp_path):
    text = "* note\n" * 600_000 + "* ok\n"
    source = write(tmp_path / "bad.org", text.encode() + "* caf\u00e9 ".encode() + b"\xffb\n")
    out = write(tmp_path / "out.html", "precious")
    done = tamsel(source, "-o", out)
    offset = len(text) + len("* caf\u00e9 ".encode())
    assert (done.returncode, done.stderr.decode()) == (2, f"tamsel: error: {source}:600002:8: not valid UTF-8 (byte {offset} of the file)\n")
    assert out.read_text() == "precious" and hidden(tmp_path) == []
    checked = tamsel("--check", source)
    assert (checked.returncode, checked.stderr.decode()) == (2, done.stderr.decode())


@pytest.mark.parametrize("before", ["", "* a\n", "\ufeff"])
def test_invalid_utf8_far_into_a_long_line_without_a_heading_is_placed(tmp_path, before):
    """Such a line is checked as it is passed over, piece by piece; the place is that of the
    whole line."""
    line = "\u00e9" * (3 * BLOCK) + "\u20ac" * 5
    source = write(tmp_path / "bad.org", before.encode() + line.encode() + b"\xe2\x82z\n* b\n")
    offset = len(before.encode()) + len(line.encode())
    where = f"{2 if before == '* a' + chr(10) else 1}:{len(line) + 1}"
    message = f"tamsel: error: {source}:{where}: not valid UTF-8 (byte {offset} of the file)\n"
    for args in [(source,), ("--check", source)]:
        done = tamsel(*args)
        assert (done.returncode, done.stderr.decode()) == (2, message)


@pytest.mark.slow
def test_what_check_finds_in_a_large_file_comes_out_whole(tmp_path):
    source = write(tmp_path / "bad.org", "* a!\n" * 300_000)
    done = tamsel("--check", source)
    finding = f"unexpected '!'; expected {EVERYTHING} [E101]"
    assert done.returncode == 1
    assert found(done, files=1) == [f"{source}:{n}:4: {finding}" for n in range(1, 300_001)]


@pytest.mark.parametrize("how", ["same-name", "symbolic-link", "hard-link"])
def test_an_output_that_is_the_input_is_refused_before_anything_is_written(tmp_path, how):
    notes = write(tmp_path / "notes.org", "* precious\n")
    out = {
        "same-name": lambda: notes,
        "symbolic-link": lambda: (tmp_path / "out.html").symlink_to("notes.org") or tmp_path / "out.html",
        "hard-link": lambda: os.link(notes, tmp_path / "out.html") or tmp_path / "out.html",
    }[how]()
    done = tamsel(notes, "-o", out)
    assert (done.returncode, done.stderr.decode()) == (2, f"tamsel: error: {out}: is the same file as the input {notes}\n")
    assert notes.read_text() == "* precious\n" and hidden(tmp_path) == []


def test_standard_output_that_is_the_input_is_refused(tmp_path):
    notes = write(tmp_path / "notes.org", "* precious\n")
    with open(notes, "ab") as same:
        done = subprocess.run([str(TAMSEL), str(notes)], stdout=same, stderr=subprocess.PIPE, timeout=60)
    assert (done.returncode, done.stderr.decode()) == (2, f"tamsel: error: <stdout>: is the same file as the input {notes}\n")
    assert notes.read_text() == "* precious\n"


def test_an_output_folder_holding_an_input_is_refused_before_anything_is_written(tmp_path):
    notes = tmp_path / "notes"
    write(notes / "a.org", "* a\n")
    write(notes / "b.org", "* b\n")
    site = tmp_path / "site"
    site.mkdir()
    (site / "a.html").symlink_to(notes / "a.org")
    os.link(notes / "b.org", site / "b.html")
    done = tamsel(notes, "-d", site)
    assert done.returncode == 2
    assert done.stderr.decode() == (
        f"tamsel: error: {site}/a.html: is the same file as the input {notes}/a.org\n"
        f"tamsel: error: {site}/b.html: is the same file as the input {notes}/b.org\n"
    )
    assert [(notes / n).read_text() for n in ("a.org", "b.org")] == ["* a\n", "* b\n"]
    assert hidden(tmp_path) == []


@pytest.mark.parametrize("length", [247, 248, 251, 255])
def test_any_name_a_file_may_have_can_be_written(tmp_path, length):
    out = tmp_path / ("n" * (length - 5) + ".html")
    assert tamsel(write(tmp_path / "in.org", "* a\n"), "-o", out).returncode == 0
    assert out.read_text() == parse_string("* a\n")
    source = write(tmp_path / "notes" / ("\u00e9" * ((length - 5) // 2) + ".org"), "* b\n")
    done = tamsel(source, "-d", tmp_path / "site")
    assert done.returncode == 0, done.stderr
    assert (tmp_path / "site" / (source.stem + ".html")).read_text() == parse_string("* b\n")
    assert hidden(tmp_path) == []


# A line that converts into some 4 GB: writing it takes long enough to be interrupted.
AMPLIFYING = "* [[x][" + "D" * 20_000 + "]] " + "[[a]]" * 196_000 + "\n"


def interrupt_when(process, ready, seconds=60):
    deadline = time.monotonic() + seconds
    while not ready():
        assert process.poll() is None, process.stderr.read()
        assert time.monotonic() < deadline, "the run never got there"
        time.sleep(0.01)


@pytest.mark.parametrize("sent", [signal.SIGINT, signal.SIGTERM, signal.SIGHUP])
def test_an_interrupted_output_leaves_no_temporary_file_and_the_old_output(tmp_path, sent):
    source = write(tmp_path / "big.org", AMPLIFYING)
    out = write(tmp_path / "out.html", "precious")
    # Started with the signal at its default, whatever the tests inherited: a background job of
    # a script ignores SIGINT, and tamsel keeps a signal ignored (the test below).
    process = subprocess.Popen([str(TAMSEL), str(source), "-o", str(out)], stderr=subprocess.PIPE,
                               preexec_fn=lambda: signal.signal(sent, signal.SIG_DFL))
    interrupt_when(process, lambda: any(p.stat().st_size > 0 for p in tmp_path.glob(".tamsel-tmp.out.html.*")))
    process.send_signal(sent)
    # It dies of the signal itself, as if it had not caught it: a shell sees 128 + n.
    assert process.wait(timeout=60) == -sent
    assert out.read_text() == "precious" and hidden(tmp_path) == []


def test_an_interrupted_tree_keeps_the_outputs_in_place_and_leaves_no_temporary_file(tmp_path):
    notes = tmp_path / "notes"
    for i in range(150):
        write(notes / f"a{i:03d}.org", f"* note {i}\n")
    write(notes / "z.org", AMPLIFYING)
    site = tmp_path / "site"
    process = subprocess.Popen([str(TAMSEL), str(notes), "-d", str(site), "-j", "1"], stderr=subprocess.PIPE)
    interrupt_when(process, lambda: any(p.stat().st_size > 0 for p in site.glob(".tamsel-tmp.z.html.*")))
    process.send_signal(signal.SIGTERM)
    assert process.wait(timeout=60) == -signal.SIGTERM
    assert hidden(site) == []
    # The batches put in place before the one z.org is in stay, whole; nothing of the rest.
    written = sorted(p.name for p in site.iterdir())
    assert 0 < len(written) < 150 and written == [f"a{i:03d}.html" for i in range(len(written))]
    assert all((site / f"a{i:03d}.html").read_text() == parse_string(f"* note {i}\n") for i in range(len(written)))


def test_a_shell_sees_the_signal_a_run_died_of(tmp_path):
    source = write(tmp_path / "big.org", AMPLIFYING)
    script = (f'"{TAMSEL}" "{source}" -o "{tmp_path}/out.html" & job=$!\n'
              f'while ! ls -a "{tmp_path}" | grep -q "^\\.tamsel-tmp\\.out"; do sleep 0.01; done\n'
              'kill -TERM $job; wait $job; echo "status $?"\n')
    done = subprocess.run(["sh", "-c", script], capture_output=True, text=True, timeout=60)
    assert done.stdout == f"status {128 + signal.SIGTERM}\n"
    assert hidden(tmp_path) == []


# A line whose item is some 400 MB: long enough to send a signal while it is written.
SLOWER = "* [[x][" + "D" * 2_000 + "]] " + "[[a]]" * 200_000 + "\n"


@pytest.mark.slow
@pytest.mark.parametrize("sent", [signal.SIGHUP, signal.SIGINT, signal.SIGTERM])
def test_a_signal_ignored_when_tamsel_started_stays_ignored(tmp_path, sent):
    # As under nohup (SIGHUP), or as a background job of a script (SIGINT).
    source = write(tmp_path / "big.org", SLOWER)
    out = tmp_path / "out.html"
    process = subprocess.Popen([str(TAMSEL), str(source), "-o", str(out)], stderr=subprocess.PIPE,
                               preexec_fn=lambda: signal.signal(sent, signal.SIG_IGN))
    interrupt_when(process, lambda: any(p.stat().st_size > 0 for p in tmp_path.glob(".tamsel-tmp.out.html.*")))
    process.send_signal(sent)
    assert process.wait(timeout=120) == 0
    assert out.stat().st_size > 400_000_000 and hidden(tmp_path) == []


@pytest.mark.slow
def test_a_closed_pipe_ends_the_run_as_it_ends_cat_and_leaves_no_temporary_file(tmp_path):
    # tamsel notes -d site 2>&1 | head -1: every other file is no UTF-8 and gets an error
    # line; standard error closes after the first.
    notes = tmp_path / "notes"
    for i in range(3000):
        write(notes / f"n{i:04d}.org", b"* ok\n" if i % 2 else b"* bad \xff\n")
    site = tmp_path / "site"
    process = subprocess.Popen([str(TAMSEL), str(notes), "-d", str(site)], stderr=subprocess.PIPE)
    assert process.stderr.readline().startswith(f"tamsel: error: {notes}/n0000.org:1:7: not valid UTF-8".encode())
    process.stderr.close()
    assert process.wait(timeout=60) == -signal.SIGPIPE
    assert hidden(site) == []
    # And standard output, as tamsel big.org | head -c 100.
    process = subprocess.Popen([str(TAMSEL), str(write(tmp_path / "big.org", SLOWER))], stdout=subprocess.PIPE)
    assert len(process.stdout.read(100)) == 100
    process.stdout.close()
    assert process.wait(timeout=60) == -signal.SIGPIPE


def test_an_output_another_output_needs_as_its_folder_is_refused_before_anything_is_written(tmp_path):
    notes = tmp_path / "in"
    write(notes / "x.org", "* a\n")
    write(notes / "x.html" / "y.org", "* b\n")
    done = tamsel(notes, "-d", tmp_path / "out")
    out = tmp_path / "out"
    assert (done.returncode, done.stderr.decode()) == (
        2, f"tamsel: error: {out}/x.html: would be written from {notes}/x.org and is the folder of "
           f"{out}/x.html/y.html from {notes}/x.html/y.org\n")
    assert not out.exists()


@pytest.mark.parametrize("redirect", [">", ">>"])
def test_an_output_of_the_process_own_is_written_where_the_shell_points_it(tmp_path, redirect):
    source = write(tmp_path / "in.org", "* a\n")
    log = write(tmp_path / "log.txt", "earlier\n")
    for name in ("/dev/stdout", "/proc/self/fd/1", "/dev/fd/1"):
        subprocess.run(["sh", "-c", f'( echo before; "{TAMSEL}" "{source}" -o {name}; echo after ) {redirect} "{log}"'],
                       check=True, timeout=60)
        expected = ("earlier\n" if redirect == ">>" else "") + "before\n" + parse_string("* a\n") + "after\n"
        assert log.read_text() == expected
        log.write_text("earlier\n")
    assert hidden(tmp_path) == []


def test_an_empty_output_name_is_an_error(tmp_path):
    source = write(tmp_path / "in.org", "* a\n")
    for option in ("-o", "-d"):
        done = tamsel(source, option, "")
        assert (done.returncode, done.stdout, done.stderr.decode()) == (
            2, b"", "tamsel: error: -o and -d need the name of a file or folder, not ''\n")


@pytest.mark.skipif(SANITIZED, reason="a sanitizer's build cannot run under a limit of address space")
def test_running_out_of_memory_is_an_error_naming_the_file(tmp_path):
    """A line of an item is held whole; one larger than the memory tamsel may have is
    reported as any other error of its file."""
    source = tmp_path / "huge.org"
    with open(source, "wb") as f:
        f.write(b"* ")
        for _ in range(150):
            f.write(b"a" * 1_000_000)
    limit = 100 * 2**20

    def limited():
        resource.setrlimit(resource.RLIMIT_AS, (limit, limit))

    for args in [(source, "-o", tmp_path / "out.html"), (source, "-d", tmp_path / "site")]:
        done = subprocess.run([str(TAMSEL), *map(str, args)], capture_output=True, timeout=120, preexec_fn=limited)
        assert (done.returncode, done.stderr.decode()) == (2, f"tamsel: error: {source}: out of memory\n")
    assert hidden(tmp_path) == [] and not (tmp_path / "out.html").exists()
