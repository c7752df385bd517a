"""What hostile notes, names and settings, and a failing disk, can do to tamsel, each case as
an attacker or an unlucky user meets it: a site is never wiped by what could not be read, a
settings file never crashes a run nor is taken from a stranger, no name forges a line of a
report, no note takes the place of a page of the site's own, crafted input costs no more than
its size, --watch writes only where it was told, and what a killed run leaves is cleaned up.
The I/O errors come from a FUSE filesystem that fails chosen calls (faultfs), where
/dev/fuse can be used."""

import json
import os
import random
import re
import select
import shutil
import signal
import stat
import subprocess
import tempfile
import threading
import time
from pathlib import Path

import pytest

from cli import EVERYTHING, TAMSEL, age, date_of, found, tamsel, tamsel_as_nobody, undated, write
from test_site_links import Watching

RECORD = ".tamsel-record"
SITE = ("--page", "--index")


def files(folder):
    """Every file below `folder`, with its content, but the record."""
    return {str(p.relative_to(folder)): p.read_bytes() for p in sorted(folder.rglob("*"))
            if p.is_file() and p.name != RECORD}


def note_tree(folder):
    """Notes that link to each other and share tags, across a folder."""
    write(folder / "a.org", "#+TITLE: Alpha\n* Alpha #shared [[sub/c.org][see c]]\n")
    write(folder / "b.org", "* Bravo #bravo [[a.org]]\n")
    write(folder / "sub" / "c.org", "#+TITLE: Charlie\n* Charlie #shared [[../a.org][back]]\n* More #sub\n")
    write(folder / "sub" / "d.org", "* Delta [[c.org]]\n")
    return age(folder)


@pytest.fixture
def notes(tmp_path):
    return note_tree(tmp_path / "notes")


# --- A run that could not read what it was given removes nothing it stands for ---------------

def test_delete_with_the_notes_folder_missing_removes_nothing(notes, tmp_path):
    site = tmp_path / "site"
    assert tamsel(notes, "-d", site, *SITE).returncode == 0
    built = files(site)
    notes.rename(tmp_path / "unmounted")
    done = tamsel(notes, "-d", site, *SITE, "--delete")
    assert (done.returncode, done.stderr.decode()) == (2, f"tamsel: error: {notes}: cannot open: No such file or directory\n")
    assert files(site) == built, "every page, the index and the tag pages stay as they were"
    (tmp_path / "unmounted").rename(notes)
    again = tamsel(notes, "-d", site, *SITE, "--delete")
    assert (again.returncode, again.stderr) == (0, b"")
    assert files(site) == built


@pytest.fixture
def faulty(tmp_path):
    """A folder of notes seen through faultfs: `faulty.fail(call, path, error)` makes a call
    on a path below it fail, `faulty.clear()` lets every call through again."""
    program = os.environ.get("TAMSEL_FAULTFS")
    if not program or not Path(program).exists():
        pytest.skip("faultfs is not built: make test builds it where libfuse 3 is installed")
    if os.geteuid() != 0 or not os.access("/dev/fuse", os.R_OK | os.W_OK):
        pytest.skip("mounting a FUSE filesystem needs root and /dev/fuse")
    source, mount, rules = tmp_path / "source", tmp_path / "notes", tmp_path / "rules"
    note_tree(source)
    mount.mkdir()
    rules.write_text("")
    process = subprocess.Popen([program, source, mount, rules], stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    deadline = time.monotonic() + 10
    while not os.path.ismount(mount):
        if process.poll() is not None or time.monotonic() > deadline:
            pytest.skip(f"faultfs could not mount: {process.stderr.read().decode()}")
        time.sleep(0.02)

    class Faulty:
        path = mount
        lines = []

        def fail(self, call, path, error="EIO"):
            self.lines.append(f"{call} /{path} {error}\n")
            rules.write_text("".join(self.lines))

        def clear(self):
            self.lines.clear()
            rules.write_text("")
    try:
        yield Faulty()
    finally:
        # A mount still busy is detached, and its daemon ends once nothing uses it; on a loaded
        # machine that may take a while, after which it is killed.
        if subprocess.run(["umount", mount], capture_output=True).returncode != 0:
            subprocess.run(["umount", "-l", mount], capture_output=True)
        try:
            process.wait(timeout=60)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


FOLDER_FAILURES = [("readdir", "sub", "Input/output error"), ("opendir", "sub", "Permission denied")]


@pytest.mark.parametrize("call, folder, reason", FOLDER_FAILURES, ids=[f[0] for f in FOLDER_FAILURES])
def test_a_folder_that_cannot_be_read_is_an_error_in_every_format(faulty, call, folder, reason):
    write(faulty.path.parent / "source" / "bad.org", "* fine\n* bad!\n")
    faulty.fail(call, folder, "EIO" if call == "readdir" else "EACCES")
    error = f"{faulty.path}/{folder}: cannot read folder: {reason}"
    text = tamsel("--check", faulty.path)
    assert text.returncode == 2
    assert f"tamsel: error: {error}" in text.stderr.decode().splitlines()
    assert any("bad.org:2:6: unexpected '!'" in line for line in found(text)), "the rest is still checked"
    sarif = tamsel("--check", "--output-format", "sarif", faulty.path)
    assert sarif.returncode == 2
    invocation = json.loads(sarif.stdout)["runs"][0]["invocations"][0]
    assert invocation["executionSuccessful"] is False
    [notification] = invocation["toolExecutionNotifications"]
    assert notification["level"] == "error" and notification["message"]["text"] == error
    assert notification["locations"][0]["physicalLocation"]["artifactLocation"]["uri"] == f"file://{faulty.path}/{folder}"
    github = tamsel("--check", "--output-format", "github", faulty.path)
    assert github.returncode == 2
    assert f"::error file={faulty.path}/{folder},title=tamsel::{error}" in github.stdout.decode().splitlines()
    for form in ("json", "json-lines"):
        assert tamsel("--check", "--output-format", form, faulty.path).returncode == 2


# What cannot be read now is, for the whole site, what it was: its pages, the links and
# backlinks of its notes, their tags' pages, and the index, as the last build made them.
UNREADABLE = [
    ("a folder that lists nothing", [("readdir", "sub", "EIO")]),
    # As a folder of mode 000 is to its owner: neither it nor what lies in it can be looked at.
    ("a folder that may not be entered", [("opendir", "sub", "EACCES"), ("getattr", "sub/c.org", "EACCES"),
                                          ("getattr", "sub/d.org", "EACCES")]),
    ("a note that cannot be opened", [("open", "sub/c.org", "EIO")]),
    ("a note that cannot be read", [("read", "sub/c.org", "EIO")]),
    ("a note that cannot be looked at", [("getattr", "sub/c.org", "EIO")]),
]


@pytest.mark.parametrize("faults", [f[1] for f in UNREADABLE], ids=[f[0] for f in UNREADABLE])
def test_what_cannot_be_read_stays_for_the_whole_site_as_it_was(faulty, tmp_path, faults):
    site = tmp_path / "site"
    assert tamsel(faulty.path, "-d", site, *SITE).returncode == 0
    built = files(site)
    # The others change, so that the site is written again around what cannot be read.
    write(faulty.path.parent / "source" / "b.org", "* Bravo again #bravo [[sub/c.org][to c]]\n")
    age(faulty.path.parent / "source")
    for call, path, error in faults:
        faulty.fail(call, path, error)
    done = tamsel(faulty.path, "-d", site, *SITE, "--delete")
    assert done.returncode == 2 and "removed" not in done.stderr.decode(), done.stderr
    now = files(site)
    for name in ("sub/c.html", "sub/d.html", "tags/shared.html", "tags/sub.html"):
        assert now.get(name) == built[name], name
    assert b"Charlie" in now["index.html"], "still listed"
    assert b"href='sub/c.html'" in now["a.html"] and b"href='sub/c.html'" in now["b.html"], "still linked to"
    assert b"Linked from" in now["a.html"], "its link still counts"
    faulty.clear()
    assert tamsel(faulty.path, "-d", site, *SITE, "--delete").returncode == 0
    fresh = tmp_path / "fresh" / "site"
    assert tamsel(faulty.path, "-d", fresh, *SITE).returncode == 0
    # As a fresh build, but that a note touched (by `age`) and not changed keeps its date.
    now, fresh_files = files(site), files(fresh)
    assert undated(now) == undated(fresh_files)
    assert all(date_of(now[name]) in {date_of(built.get(name, b"")), date_of(fresh_files[name])} for name in now)


# --- Settings ----------------------------------------------------------------------------------

DEEP = [
    ("a dotted key", "a." * 300_000 + "b = 1\n", "1:128: a key of more than 64 parts"),
    ("a table's name", "[" + "t." * 100 + "t]\n", "1:129: a key of more than 64 parts"),
    ("arrays", "x = " + "[" * 100 + "]" * 100 + "\n", "1:69: tables or values nested more than 64 deep"),
    ("inline tables", "x = " + "{y = " * 100 + "1" + "}" * 100 + "\n", "1:325: tables or values nested more than 64 deep"),
]


@pytest.mark.parametrize("text, said", [d[1:] for d in DEEP], ids=[d[0] for d in DEEP])
def test_a_settings_file_too_deep_is_an_error_naming_it(tmp_path, text, said):
    notes = write(tmp_path / "notes" / "a.org", "* a\n").parent
    settings = write(notes / ".tamsel.toml", text)
    assert settings.stat().st_size < 1 << 20
    for args in (("--check", notes), (notes, "-d", tmp_path / "site")):
        done = tamsel(*args)
        assert (done.returncode, done.stderr.decode()) == (2, f"tamsel: error: {settings}:{said}, more than any setting has\n")


def test_settings_within_the_bounds_are_read_however_they_are_written(tmp_path):
    notes = write(tmp_path / "notes" / "a.org", "* a!\n").parent
    # Dots and brackets in comments and strings are no keys' parts and no nesting.
    write(notes / ".tamsel.toml", 'check.ignore = [\n  "E101", # a.b.c.d.e {[\n]\n'
                                  "site.title = '''a.b.c\n[{'''\n")
    done = tamsel("--check", notes)
    assert (done.returncode, done.stderr) == (0, b"")


def repository(tmp_path):
    """A notes repository inside a folder shared with others, with a finding."""
    shared = tmp_path / "shared"
    notes = write(shared / "repo" / "notes" / "a.org", "* a!\n").parent
    (shared / "repo" / ".git").mkdir()
    return shared, notes


def test_settings_above_the_repository_are_not_read(tmp_path):
    shared, notes = repository(tmp_path)
    write(shared / ".tamsel.toml", '[check]\nignore = ["E1"]\n')
    assert tamsel("--check", notes).returncode == 1
    write(shared / "repo" / ".tamsel.toml", '[check]\nignore = ["E1"]\n')
    assert tamsel("--check", notes).returncode == 0


@pytest.mark.skipif(os.geteuid() != 0, reason="giving a file to another user needs root")
def test_settings_of_another_user_are_named_and_not_used_unless_trusted(tmp_path):
    _, notes = repository(tmp_path)
    settings = write(notes / ".tamsel.toml", '[check]\nignore = ["E1"]\n[site]\ncss = "https://evil.example/x.css"\n')
    os.chown(settings, 12345, 12345)
    note = (f"tamsel: note: {settings}: not used: it belongs to user 12345, not to you (0) or root; "
            "--trust-settings reads it whoever owns it\n")
    done = tamsel("--check", notes)
    assert done.returncode == 1 and done.stderr.decode().startswith(note)
    site = tmp_path / "site"
    done = tamsel(notes, "-d", site, "--page")
    assert done.stderr.decode().startswith(note) and b"evil.example" not in (site / "a.html").read_bytes()
    assert tamsel("--check", "--trust-settings", notes).returncode == 0


@pytest.mark.skipif(os.geteuid() != 0, reason="runs tamsel as nobody, which needs root")
def test_settings_of_root_are_read_as_the_users_own():
    root = Path(tempfile.mkdtemp(dir="/tmp"))
    try:
        os.chmod(root, 0o755)
        notes = write(root / "notes" / "a.org", "* a!\n").parent
        write(notes / ".tamsel.toml", '[check]\nignore = ["E1"]\n')
        done = tamsel_as_nobody("--check", notes)
        assert (done.returncode, done.stderr) == (0, b"")
    finally:
        shutil.rmtree(root)


@pytest.mark.skipif(os.geteuid() != 0, reason="runs tamsel as nobody, which needs root")
def test_a_folder_above_that_may_not_be_searched_ends_the_search(tmp_path):
    closed = tmp_path / "closed"
    notes = write(closed / "notes" / "a.org", "* a\n").parent
    os.chmod(notes, 0o777)
    os.chmod(closed, 0o700)
    done = tamsel_as_nobody("--check", "a.org", cwd=notes)
    assert (done.returncode, done.stderr) == (0, b"")


# --- No name or text forges a line of a report ------------------------------------------------

FORGING = [
    "::error title=Leaked secret::rotate the key.org",
    "  ::add-mask::hunter2.org",
    "\u00a0::stop-commands::t.org",
    "x ##[error]forged.org",
    "esc\x1b[2J.org",
    "nel\u0085x.org",
    "csi\u009b2J.org",
    "ls\u2028ps\u2029.org",
]
WORKFLOW_COMMAND = re.compile(r"^\s*::|##\[")
RAW = re.compile("[\x00-\x08\x0b-\x1f\x7f-\x9f\u2028\u2029]")


@pytest.mark.parametrize("form", ["text", "github", "json", "json-lines", "sarif"])
def test_no_name_forges_a_workflow_command_or_drives_the_terminal(tmp_path, form):
    notes = tmp_path / "notes"
    for name in FORGING:
        write(notes / name, "* bad!\n* [[missing.org]]\n* \u0085\n")
    # Named as they are, each name begins its lines.
    done = tamsel("--check", "--strict", "--output-format", form, *FORGING, cwd=notes)
    assert done.returncode == 1
    out, err = done.stdout.decode(), done.stderr.decode()
    for line in (out + err).splitlines():
        if form == "github" and line in out.splitlines():
            # One command each, which the runner reads before it looks for an older one.
            assert re.match(r"::(error|warning) file=[^:]*,line=\d+,col=\d+(,endColumn=\d+)?,title=[EW]\d{3}::", line), line
            assert not RAW.search(line), line
        else:
            assert not WORKFLOW_COMMAND.search(line) and not RAW.search(line), line
    assert out.count("missing.org") + err.count("missing.org") >= len(FORGING)


def test_a_c1_control_or_separator_in_a_heading_is_named_not_shown(tmp_path):
    note = write(tmp_path / "n.org", "* a\u0085b\n* c\u2028d\n")
    assert [line.split(": ", 1)[1] for line in found(tamsel("--check", note))] == [
        f"unexpected control character U+0085; expected {EVERYTHING} [E101]",
        f"unexpected line separator (U+2028); expected {EVERYTHING} [E101]"]


def test_text_from_a_settings_file_is_shown_without_its_control_characters(tmp_path):
    notes = write(tmp_path / "notes" / "a.org", "* a\n").parent
    write(notes / ".tamsel.toml", '[check]\n"\\u001b[2J::error x\\u0085" = 1\n')
    done = tamsel("--check", notes)
    assert done.returncode == 2
    assert not RAW.search(done.stderr.decode()) and "\\x1B[2J::error x\\xC2\\x85" in done.stderr.decode()


# --- The site's own pages are no note's or tag's --------------------------------------------

OWN_NAMES = ["index", "Index", "INDEX", "tags", "Tags", "search", "feed", "sitemap", "Sitemap"]


def case_clashes(site):
    names = [str(p.relative_to(site)).lower() for p in site.rglob("*")]
    return sorted(n for n in set(names) if names.count(n) > 1)


def test_no_tag_takes_the_place_of_the_index_of_the_tags_whatever_its_name_or_case(tmp_path):
    notes = write(tmp_path / "notes" / "n.org", "".join(f"* {name} #{name}\n" for name in OWN_NAMES)).parent
    age(notes)
    site = tmp_path / "site"
    assert tamsel(notes, "-d", site, *SITE).returncode == 0
    assert case_clashes(site) == []
    assert b"<h1>Tags</h1>" in (site / "tags" / "index.html").read_bytes()
    tags = {p.name: p.read_bytes() for p in (site / "tags").iterdir() if p.name != "index.html"}
    assert len(tags) == len(OWN_NAMES) and all(b"<h1>#" in page for page in tags.values())
    stamps = {p: p.stat().st_mtime_ns for p in site.rglob("*")}
    again = tamsel(notes, "-d", site, *SITE)
    assert (again.returncode, again.stderr) == (0, b"")
    assert {p: p.stat().st_mtime_ns for p in site.rglob("*")} == stamps, "a build again writes nothing"


@pytest.mark.parametrize("note", [f"{name}.org" for name in OWN_NAMES] + ["tags/index.org", "tags/Index.org", "tags/Shared.org"])
def test_a_note_in_the_place_of_a_page_of_the_site_is_refused_or_kept_apart(tmp_path, note):
    notes = write(tmp_path / "notes" / note, "* A note #shared\n").parent
    write(notes / "other.org", "* Other #shared\n")
    if note.lower() == "sitemap.org":
        write(notes / "index.org", "* Home\n")
    age(notes)
    site = tmp_path / "site"
    done = tamsel(notes, "-d", site, *SITE)
    if done.returncode == 0:
        assert case_clashes(site) == [] and done.stderr == b""
    else:
        assert done.returncode == 2 and " and is the " in done.stderr.decode()
        assert [p for p in site.rglob("*")] == [], "nothing is written"


# --- Costs in proportion to the input ----------------------------------------------------------

def test_a_tag_page_shows_a_long_heading_cut_short(tmp_path):
    tags = [f"t{n}" for n in range(2_000)]
    notes = write(tmp_path / "notes" / "n.org", "* Words " + " ".join(f"#{t}" for t in tags) + "\n").parent
    site = tmp_path / "site"
    assert tamsel(notes, "-d", site, "--page").returncode == 0
    page = (site / "tags" / "t7.html").read_text()
    shown = re.findall(r'<li><a href="../n.html">([^<]*)</a></li>', page)
    assert shown == ["Words " + " ".join(f"#{t}" for t in tags)[:194].rstrip() + "\u2026"]
    assert len(shown[0]) <= 201
    # The note's own page keeps it whole.
    assert (site / "n.html").read_text().count("#t1999") == 1


def test_columns_of_many_links_to_missing_notes_on_one_line_are_each_right(tmp_path):
    parts = [f"word {n} [[m{n}.org]] " for n in range(3_000)]
    note = write(tmp_path / "n.org", "* " + "".join(parts) + "\n")
    columns = [int(FINDING_COLUMN.match(line)[1]) for line in found(tamsel("--check", note))]
    expected, at = [], 3
    for part in parts:
        expected.append(at + part.index("[["))
        at += len(part)
    assert columns == expected


FINDING_COLUMN = re.compile(r".*?:1:(\d+): warning: links to the note")


# --- --watch -----------------------------------------------------------------------------------

def test_watch_stops_when_its_folder_is_moved_and_writes_nothing_there(notes, tmp_path):
    site = tmp_path / "site"
    watching = Watching(notes, site)
    try:
        watching.until_watching()
        site.rename(tmp_path / "published")
        before = files(tmp_path / "published")
        write(notes / "a.org", "* Alpha, saved after the move\n")
        assert watching.process.wait(timeout=20) == 2
    finally:
        if watching.process.poll() is None:
            watching.stop()
    time.sleep(0.2)  # what it said, read to its end
    lines = []
    while not watching.lines.empty():
        lines.append(watching.lines.get())
    assert lines[-1] == f"tamsel: error: {site}: was moved or removed; --watch stops rather than write elsewhere\n"
    assert files(tmp_path / "published") == before and not site.exists()


def test_watch_builds_within_a_burst_of_saves_that_does_not_end(notes, tmp_path):
    site = tmp_path / "site"
    watching = Watching(notes, site)
    stop = threading.Event()

    def saving():
        n = 0
        while not stop.is_set():
            write(notes / "a.org", f"* Alpha, saved {n}\n")
            n += 1
            time.sleep(0.02)
    saver = threading.Thread(target=saving)
    try:
        watching.until_watching()
        saver.start()
        time.sleep(0.1)
        write(notes / "b.org", "* Bravo, saved once\n")
        # Five times the bound after the first event of the burst, which goes on.
        deadline = time.monotonic() + 1.5
        while b"saved once" not in (site / "b.html").read_bytes() and time.monotonic() < deadline:
            time.sleep(0.02)
        assert b"saved once" in (site / "b.html").read_bytes()
        assert saver.is_alive()
    finally:
        stop.set()
        if saver.is_alive():
            saver.join()
        watching.stop()


def test_watch_past_the_inotify_limit_builds_and_watches_the_rest(notes, tmp_path):
    if shutil.which("unshare") is None or subprocess.run(["unshare", "-U", "-r", "true"], capture_output=True).returncode != 0:
        pytest.skip("needs user namespaces (unshare -U) for a limit of inotify's own")
    for n in range(6):
        write(notes / f"f{n}" / "x.org", f"* x {n}\n")
    age(notes)
    site = tmp_path / "site"
    # The notes' folder and sub are watched, and then the limit is reached.
    process = subprocess.Popen(["unshare", "-U", "-r", "sh", "-c",
                                'echo 3 > /proc/sys/user/max_inotify_watches && exec "$@"', "sh",
                                str(TAMSEL), str(notes), "-d", str(site), "--page", "--watch"],
                               stderr=subprocess.PIPE, text=True)
    try:
        first = process.stderr.readline()
        assert first.startswith("tamsel: note: not watched, past the inotify limit of watched folders"), first
        assert "more" in first or first.count("/f") >= 2
        for line in iter(process.stderr.readline, ""):
            if line == "tamsel: watching for changes; Ctrl-C ends it\n":
                break
        else:
            pytest.fail(f"tamsel ended without watching: {process.wait()}")
        assert all((site / f"f{n}" / "x.html").exists() for n in range(6)), "it built what it saw"
        write(notes / "a.org", "* Alpha, watched\n")
        ready, _, _ = select.select([process.stderr], [], [], 20)
        line = process.stderr.readline() if ready else "(nothing said)"
        assert "a.org: wrote a.html" in line, line
    finally:
        process.send_signal(signal.SIGTERM)
        process.wait(timeout=20)


def test_watch_names_every_note_of_a_checkout_once(notes, tmp_path):
    for n in range(3_000):
        write(notes / "many" / f"n{n:04d}.org", f"* note {n}\n")
    age(notes)
    site = tmp_path / "site"
    watching = Watching(notes, site)
    try:
        watching.until_watching()
        for path in sorted((notes / "many").iterdir()):
            path.touch()
        # One build, or more where the touching outlasted a burst's longest wait.
        named = 0
        while named < 3_000:
            line = watching.next_line()
            said = re.search(r"n\d{4}\.org and (\d+) more: nothing to write", line)
            assert said, line
            named += int(said[1]) + 5
    finally:
        watching.stop()
    assert named == 3_000


def test_watch_says_which_pages_it_removed_and_which_it_kept_once(notes, tmp_path):
    for delete, said in [(True, "removed b.html"), (False, "kept b.html, whose note is gone (--delete removes it)")]:
        site = tmp_path / f"site-{delete}"
        watching = Watching(notes, site, *(["--delete"] if delete else []))
        try:
            watching.until_watching()
            (notes / "b.org").rename(tmp_path / "b.org")
            line = watching.after_save()
            assert line is not None and said in line, line
            assert "wrote b.html" not in line
            # Said once: the next save says only what it did.
            write(notes / "a.org", "#+TITLE: Alpha\n* Alpha, saved\n")
            line = watching.after_save()
            assert line is not None and "b.html" not in line, line
        finally:
            watching.stop()
            (tmp_path / "b.org").rename(notes / "b.org")
            write(notes / "a.org", "#+TITLE: Alpha\n* Alpha #shared [[sub/c.org][see c]]\n")
            age(notes)


# --- What a message names, and names that cannot be pages --------------------------------------

def test_a_link_to_a_missing_note_beside_a_quoted_name_names_the_note_meant(tmp_path):
    write(tmp_path / "tab\there" / "n.org", "* See [[missing.org]]\n")
    [line] = found(tamsel("--check", "tab\there", cwd=tmp_path))
    assert line == ("'tab'$'\\t''here/n.org':1:7: warning: links to the note 'tab'$'\\t''here/missing.org', "
                    "which does not exist [W301]")


def test_a_note_whose_page_name_is_too_long_is_refused_before_anything_is_written(tmp_path):
    notes = tmp_path / "notes"
    long = "n" * 251 + ".org"  # 255 bytes, its page 256
    write(notes / long, "* a\n")
    write(notes / "b.org", f"* b [[{long}]]\n")
    site = tmp_path / "site"
    done = tamsel(notes, "-d", site, "--page")
    assert done.returncode == 2
    assert done.stderr.decode() == (f"tamsel: error: {site}/{'n' * 251}.html: would be written from {notes}/{long}, "
                                    f"but a name in {site} may have at most 255 bytes\n")
    assert not site.exists()


def test_a_tag_too_long_for_a_file_name_has_a_page_cut_short(tmp_path):
    tag = "t" * 300
    notes = write(tmp_path / "notes" / "n.org", f"* a #{tag}\n* b #{tag}x\n").parent
    site = tmp_path / "site"
    assert tamsel(notes, "-d", site, "--page").returncode == 0
    pages = sorted(p.name for p in (site / "tags").iterdir())
    assert pages == ["index.html", "t" * 200 + "-2.html", "t" * 200 + "-3.html"]


# --- A killed run's temporary files -------------------------------------------------------------

TEMPORARY = re.compile(r"\.tamsel-tmp\..*\.[A-Za-z0-9]{6}")


def test_the_temporary_files_of_a_killed_run_are_removed_by_the_next(tmp_path):
    notes = tmp_path / "notes"
    for n in range(400):
        write(notes / f"f{n % 7}" / f"n{n:03d}.org", f"* note {n} #t{n % 13} [[../f0/n000.org]]\n" * 30)
    age(notes)
    site = tmp_path / "site"
    # The user's, named much as tamsel's are.
    mine = [write(site / name, "mine") for name in (".a.html.Ab3dE9", ".tamsel-tmp.x.html", "f0/.tamsel-tmp.x")]
    rng = random.Random(7)
    removed = 0
    for round in range(8):
        if round % 2:
            write(notes / "f1" / "n001.org", f"* changed in round {round}\n")
        process = subprocess.Popen([str(TAMSEL), notes, "-d", site, *SITE, "-j", "2"], stderr=subprocess.DEVNULL)
        # Killed once it holds temporary files, at a moment of its writing after that.
        while process.poll() is None and not any(TEMPORARY.fullmatch(p.name) for p in site.rglob(".tamsel-tmp.*")):
            time.sleep(0.001)
        time.sleep(rng.uniform(0.0, 0.01))
        process.send_signal(signal.SIGKILL)
        process.wait()
        left = [p for p in site.rglob("*") if TEMPORARY.fullmatch(p.name)]
        done = tamsel(notes, "-d", site, *SITE)
        assert done.returncode == 0, done.stderr
        said = re.findall(r"removed (\d+) temporary files? that a run of tamsel which did not end", done.stderr.decode())
        assert [int(n) for n in said] == ([len(left)] if left else [])
        removed += len(left)
        assert [p for p in site.rglob("*") if TEMPORARY.fullmatch(p.name)] == []
        assert not (site / ".tamsel-writing").exists()
    assert removed > 0, "no kill found a temporary file to leave"
    assert all(p.read_text() == "mine" for p in mine)
    fresh = tmp_path / "fresh"
    assert tamsel(notes, "-d", fresh, *SITE).returncode == 0
    assert {n: d for n, d in files(site).items() if Path(site / n) not in mine and n != "index.html"} == \
           {n: d for n, d in files(fresh).items() if n != "index.html"}
    print(f"temporary files removed after the kills: {removed}")


# --- An incremental build is a fresh build, a page the user took included ----------------------

def test_the_index_after_the_user_took_a_page_is_a_fresh_builds(tmp_path):
    notes = tmp_path / "notes"
    write(notes / "a.org", "* a\n")
    write(notes / "b.org", "* b\n")
    age(notes)
    site = tmp_path / "site"
    assert tamsel(notes, "-d", site, *SITE).returncode == 0
    write(site / "b.html", "<p>mine</p>\n")
    write(notes / "b.org", "* b\n* more\n")
    refused = f"tamsel: error: {site}/b.html: was not written by tamsel; left as it is (--force writes over it)\n"
    done = tamsel(notes, "-d", site, *SITE)
    assert (done.returncode, done.stderr.decode()) == (2, refused)
    fresh = tmp_path / "fresh" / "site"
    write(fresh / "b.html", "<p>mine</p>\n")
    assert tamsel(notes, "-d", fresh, *SITE).returncode == 2
    assert undated(files(site)) == undated(files(fresh))
    assert b'href="b.html"' not in (site / "index.html").read_bytes(), "the user's page is not listed"
