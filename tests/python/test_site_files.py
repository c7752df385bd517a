"""What tamsel -d does to the files of a folder that it shares with its user: it writes only
beneath the folder, never through a link; it replaces and removes only what it wrote; and it
knows an input changed however it was changed. Then a model of all of it: a random history
of edits, run after run, checked against a fresh build each time."""

import os
import posixpath
import random
import re
import shutil
import stat
import subprocess
import tempfile
import time
from pathlib import Path
from urllib.parse import unquote

import pytest

from cli import GENERATOR_MARK, NOBODY, TAMSEL, age, date_of, site_page, tamsel, tamsel_as_nobody, undated, write

RECORD = ".tamsel-record"


@pytest.fixture
def notes(tmp_path):
    folder = tmp_path / "notes"
    write(folder / "a.org", "* Alpha [[x]]\n")
    write(folder / "b.org", "* Bravo #b\n")
    write(folder / "sub" / "c.org", "* Charlie\n")
    return age(folder)


# The header of a page at the top of a site with tags and no index.
TAGS_HEADER = b'<nav class="site"><a href="tags/index.html">Tags</a></nav>\n'


def files(folder):
    """Every file below `folder`, links as links, with its content."""
    found = {}
    for path in sorted(folder.rglob("*")):
        name = str(path.relative_to(folder))
        if path.is_symlink():
            found[name] = ("link", os.readlink(path))
        elif path.is_file():
            found[name] = path.read_bytes()
    return found


def fresh(notes, tmp_path, *options):
    """The pages a first run of the same tree into an empty folder writes."""
    out = tmp_path / "fresh"
    shutil.rmtree(out, ignore_errors=True)
    assert tamsel(notes, "-d", out, *options).returncode == 0
    return {name: data for name, data in files(out).items() if name != RECORD}


# Things that are not regular files where tamsel would write, each made by a function of
# (site, outside): what must stay as it was, and the message that names it.
def link_to_outside(name):
    def make(site, outside):
        target = write(outside / "precious", "the user's")
        (site / name).parent.mkdir(parents=True, exist_ok=True)
        (site / name).symlink_to(target)
    return make


def fifo(name):
    def make(site, outside):
        os.mkfifo(site / name)
    return make


def linked_folder(site, outside):
    write(outside / "precious", "the user's")
    (site / "sub").symlink_to(outside, target_is_directory=True)


NOT_WRITTEN_THROUGH = [
    ("page-link", link_to_outside("a.html"), "a.html: is a symbolic link; left as it is"),
    ("record-link", link_to_outside(RECORD), f"{RECORD}: is a symbolic link; left as it is"),
    ("index-link", link_to_outside("index.html"), "index.html: is a symbolic link; left as it is"),
    ("page-fifo", fifo("a.html"), "a.html: is not a regular file; left as it is"),
    ("folder-link", linked_folder, "sub: is a symbolic link; nothing is written through it"),
]


@pytest.mark.parametrize("case, make, said", NOT_WRITTEN_THROUGH, ids=[c[0] for c in NOT_WRITTEN_THROUGH])
def test_nothing_is_written_through_a_link_or_into_what_is_no_regular_file(notes, tmp_path, case, make, said):
    site, outside = tmp_path / "site", tmp_path / "outside"
    site.mkdir()
    outside.mkdir()
    make(site, outside)
    before = files(outside)
    done = tamsel(notes, "-d", site, "--page", "--index", "--title", "T", timeout=20)
    assert done.returncode == 2
    errors = [line for line in done.stderr.decode().splitlines() if "error" in line]
    assert len(errors) == 1 and errors[0].startswith("tamsel: error: ") and errors[0].endswith(said), done.stderr
    assert files(outside) == before
    # The rest is converted (the index leads to the pages written).
    refused = said.split(":")[0]
    expected = fresh(notes, tmp_path, "--page", "--index", "--title", "T")
    written = files(site)
    for name, data in expected.items():
        # The index and the search list the pages written alone.
        listing = name == "index.html" or name.startswith("search/")
        if refused not in (name, name.split("/")[0]) and (not listing or refused == RECORD):
            assert written[name] == data, name


def test_dev_null_as_the_record_stays_a_device(notes, tmp_path):
    # A common way to switch a cache off; run as root, a rename over it would replace the
    # device node itself.
    site = tmp_path / "site"
    site.mkdir()
    (site / RECORD).symlink_to("/dev/null")
    assert tamsel(notes, "-d", site).returncode == 2
    assert stat.S_ISCHR(os.stat("/dev/null").st_mode) and (site / RECORD).is_symlink()


def test_hand_made_pages_are_not_overwritten_without_force(notes, tmp_path):
    site = tmp_path / "site"
    write(site / "a.html", "<p>made by hand</p>")
    # A file with just the bytes tamsel writes is as good as its own.
    write(site / "b.html", tamsel(notes / "b.org").stdout)
    done = tamsel(notes, "-d", site)
    assert done.returncode == 2
    assert done.stderr.decode() == f"tamsel: error: {site}/a.html: was not written by tamsel; left as it is (--force writes over it)\n"
    assert (site / "a.html").read_text() == "<p>made by hand</p>"
    assert (site / "sub" / "c.html").read_bytes() == tamsel(notes / "sub" / "c.org").stdout
    # The next run says it again; --force writes over it, and then it is tamsel's.
    assert tamsel(notes, "-d", site).returncode == 2
    assert tamsel(notes, "-d", site, "--force").returncode == 0
    assert (site / "a.html").read_bytes() == tamsel(notes / "a.org").stdout
    write(notes / "a.org", "* Alpha, again\n")
    assert tamsel(notes, "-d", site).returncode == 0


def test_a_lost_record_does_not_block_a_rebuild_of_pages(notes, tmp_path):
    site = tmp_path / "site"
    assert tamsel(notes, "-d", site, "--page").returncode == 0
    (site / RECORD).unlink()
    write(notes / "a.org", "* Alpha, changed\n")
    done = tamsel(notes, "-d", site, "--page")
    assert (done.returncode, done.stderr) == (0, b"")
    assert (site / "a.html").read_bytes() == site_page(tamsel(notes / "a.org", "--page").stdout, TAGS_HEADER, notes / "a.org")


def test_delete_keeps_what_the_user_took_over_and_what_a_foreign_record_names(notes, tmp_path):
    site = tmp_path / "site"
    assert tamsel(notes, "-d", site).returncode == 0
    # A retired page the user made their own.
    (notes / "a.org").unlink()
    write(site / "a.html", "<p>mine</p>")
    done = tamsel(notes, "-d", site, "--delete")
    assert (done.returncode, done.stderr.decode()) == (0, f"tamsel: note: {site}/a.html: changed since tamsel wrote it; kept\n")
    assert (site / "a.html").read_text() == "<p>mine</p>"
    # It is no longer tamsel's: later runs neither name it nor remove it.
    assert tamsel(notes, "-d", site, "--delete").stderr == b""
    # A copy of a site with its record, used for another tree whose notes are all gone.
    copy = tmp_path / "copy"
    shutil.copytree(site, copy)
    shutil.rmtree(notes / "sub")
    other = write(tmp_path / "other" / "z.org", "* Zulu\n").parent
    # Their notes lie in no folder this run read: nothing is removed, whatever their stamps.
    done = tamsel(other, "-d", copy, "--delete")
    assert done.returncode == 0
    assert f"{copy}/sub/c.html: its input {notes}/sub/c.org is gone; a run over its folder with --delete removes it" in done.stderr.decode()
    assert (copy / "sub" / "c.html").exists() and (copy / "b.html").exists()
    # Run over the tree they came from, --delete still removes none of them: they are copies.
    done = tamsel(notes, "-d", copy, "--delete")
    assert done.returncode == 0
    assert f"{copy}/sub/c.html: changed since tamsel wrote it; kept" in done.stderr.decode()
    assert (copy / "sub" / "c.html").exists()


def test_an_index_that_takes_the_place_of_a_note_named_index_is_kept(notes, tmp_path):
    site = tmp_path / "site"
    write(notes / "index.org", "* Home\n")
    assert tamsel(notes, "-d", site, "--page").returncode == 0
    (notes / "index.org").unlink()
    for run in range(2):
        done = tamsel(notes, "-d", site, "--page", "--index", "--delete")
        assert done.returncode == 0 and b"removed" not in done.stderr
        assert run == 0 or done.stderr == b""
        assert b"<ul" in (site / "index.html").read_bytes()


# Changes that keep an input's size and modification time, each a function of the notes.
def swap(notes):
    a, b = notes / "a.org", notes / "b.org"
    write(b, "* Bravo #B\n")  # the same size as a.org
    os.utime(b, ns=(os.stat(a).st_atime_ns, os.stat(a).st_mtime_ns))
    a.rename(notes / "t")
    b.rename(a)
    (notes / "t").rename(b)


def touch_back(notes):
    a = notes / "a.org"
    old = os.stat(a)
    write(a, "* Alpha [[y]]\n")
    os.utime(a, ns=(old.st_atime_ns, old.st_mtime_ns))


def copy_keeping_times(notes):
    source = write(notes.parent / "elsewhere.org", "* Alpha [[z]]\n")
    os.utime(source, ns=(os.stat(notes / "a.org").st_atime_ns, os.stat(notes / "a.org").st_mtime_ns))
    subprocess.run(["cp", "-p", source, notes / "a.org"], check=True)


def symlink_with_the_same_stamp(notes):
    a = notes / "a.org"
    source = write(notes.parent / "linked.org", "* Alpha [[w]]\n")
    os.utime(source, ns=(os.stat(a).st_atime_ns, os.stat(a).st_mtime_ns))
    a.unlink()
    a.symlink_to(source)


SAME_STAMP = [swap, touch_back, copy_keeping_times, symlink_with_the_same_stamp]


@pytest.mark.parametrize("change", SAME_STAMP, ids=[c.__name__ for c in SAME_STAMP])
def test_a_change_that_keeps_size_and_time_is_converted_again(notes, tmp_path, change):
    site = tmp_path / "site"
    assert tamsel(notes, "-d", site).returncode == 0
    change(notes)
    assert tamsel(notes, "-d", site).returncode == 0
    assert {n: d for n, d in files(site).items() if n != RECORD} == fresh(notes, tmp_path)


@pytest.mark.skipif(os.geteuid() != 0, reason="runs tamsel as nobody, which needs root")
def test_an_input_that_cannot_be_read_is_not_taken_for_gone(notes):
    # Built by nobody, who may write the site, and then with a folder of notes nobody may
    # not enter.
    root = Path(tempfile.mkdtemp(dir="/tmp"))
    os.chmod(root, 0o755)
    notes = Path(shutil.copytree(notes, root / "notes"))
    site = root / "site"
    site.mkdir()
    os.chown(site, NOBODY, NOBODY)

    assert tamsel_as_nobody(notes, "-d", site).returncode == 0
    os.chmod(notes / "sub", 0o000)
    try:
        # The folder is an error of the run, and what lay in it stays.
        done = tamsel_as_nobody(notes, "-d", site, "--delete")
        assert done.returncode == 2
        assert done.stderr.decode() == f"tamsel: error: {notes}/sub: cannot read folder: Permission denied\n"
        assert (site / "sub" / "c.html").exists()
        # A run over another note cannot look at it either, and says so.
        done = tamsel_as_nobody(notes / "a.org", "-d", site, "--delete")
        assert done.returncode == 2
        assert f"{site}/sub/c.html: kept: cannot tell whether its input {notes}/sub/c.org is gone: Permission denied" in done.stderr.decode()
    finally:
        os.chmod(notes / "sub", 0o755)
    assert (site / "sub" / "c.html").exists()
    # Once it can be read again, nothing is missing.
    assert tamsel_as_nobody(notes, "-d", site, "--delete").returncode == 0
    assert (site / "sub" / "c.html").exists()
    shutil.rmtree(root)


def test_inputs_are_recorded_by_absolute_paths_that_a_later_run_from_elsewhere_finds(notes, tmp_path):
    work = tmp_path / "work"
    work.mkdir()
    site = tmp_path / "site"
    assert tamsel("../notes/./sub/../a.org", "-d", "../site", cwd=work).returncode == 0
    assert f"\t{notes}/a.org\t" in (site / RECORD).read_text()
    work.rmdir()
    done = tamsel(notes / "b.org", "-d", site, "--delete")
    assert (done.returncode, done.stderr) == (0, b"")
    assert (site / "a.html").exists()


def test_a_working_folder_that_was_removed_is_one_line_and_status_2(tmp_path):
    gone = tmp_path / "gone"
    gone.mkdir()
    done = subprocess.run(f"cd {gone} && rmdir {gone} && exec {TAMSEL} a.org -d {tmp_path}/site", shell=True,
                          capture_output=True, timeout=10)
    assert done.returncode == 2 and done.stderr.count(b"\n") == 1
    assert b"tamsel: error: " in done.stderr and b"Abort" not in done.stderr


def test_the_record_names_the_build_that_wrote_it(notes, tmp_path):
    site = tmp_path / "site"
    assert tamsel(notes, "-d", site).returncode == 0
    settings = (site / RECORD).read_text().splitlines()[1]
    identity = re.search(r"Build ID: ([0-9a-f]+)", subprocess.run(["readelf", "-n", TAMSEL], capture_output=True, text=True).stdout)
    if identity is None:
        pytest.skip("this tamsel was linked without a build ID")
    assert settings.startswith(f"settings tamsel ") and f" build {identity[1]}\\n" in settings


# The model: a history of changes to the notes and to the user's own files in the site,
# with runs of tamsel -d among them. After each run every page must be what a fresh run
# writes, every file of the user's must be as the user left it, and no file of the site may
# hold a word of a note left out of it. Notes hold IDs, links on lines of text, Org's tags,
# private notes, headings left out, and links to files of the tree that the site copies.
class History:
    OPTIONS = ("--page", "--index", "--title", "T")

    def __init__(self, root, seed):
        self.random = random.Random(seed)
        self.notes, self.site, self.scratch = root / "notes", root / "site", root / "scratch"
        self.notes.mkdir()
        self.scratch.mkdir()
        self.user = {}  # the user's files in the site, with their contents
        self.taken = set()  # names no note may take again: the user made those pages theirs
        self.count = 0
        self.stale = 0
        self.last = {}  # the site as the build before left it
        self.secrets = set()  # the words of the notes left out of the site

    def note_names(self):
        return sorted(str(p.relative_to(self.notes)) for p in self.notes.rglob("*.org"))

    HEADINGS = ["Alpha", "Bravo #tag", "[[x][y]]", "Ünïcode", "a!", "Later :work:ml:", "Hidden :noexport:",
                "COMMENT draft", "See [[n1.org][one]] #tag", "To [[id:id3][three]]", "Pic [[pic.png]]"]
    LINES = ["See [[id:id{n}][it]] and more.", "Go [[n{n}.org][there]], [[file:sub/n{n}.org]].", "A [[pic.png]] and [[sub/pic.png]].",
             "[[.hid.png]] hidden", "plain words"]

    def text(self, size=None):
        r = self.random
        heading = r.choice(["* ", "** ", "*** ", "**** "]) + r.choice(self.HEADINGS[:5])
        body = heading + "\n"
        if size is not None:
            return (body * (size // len(body.encode()) + 1)).encode()[:size - 1].decode("utf-8", "ignore").ljust(size - 1, "x") + "\n"
        lines = []
        if r.random() < 0.4:
            lines += [":PROPERTIES:", f":ID: id{r.randint(1, 8)}", ":END:"]
        secret = None
        if r.random() < 0.25:  # a note left out of the site, whose words must show nowhere
            self.count += 1
            secret = f"Secret{self.count}"
            self.secrets.add(secret)
            lines += [f"#+TITLE: {secret}", r.choice(["#+filetags: :private:", "#+TAMSEL_PUBLISH: no", "#+FILETAGS: :work:noexport:"])]
        elif r.random() < 0.3:
            lines.append(f"#+filetags: :{r.choice(['ml', 'tag', 'work'])}:")
        for _ in range(r.randint(1, 4)):
            if r.random() < 0.5:
                lines.append(r.choice(["* ", "** ", "*** "]) + r.choice(self.HEADINGS))
                if r.random() < 0.3:
                    lines += [":PROPERTIES:", f":ID: id{r.randint(1, 8)}", ":END:"]
            else:
                lines.append(r.choice(self.LINES).format(n=r.randint(1, 8)))
            if secret:
                lines.append(f"** {secret} words [[n{r.randint(1, 8)}.org][{secret}]]")
        return "".join(line + "\n" for line in lines)

    def new_name(self):
        self.count += 1
        name = self.random.choice(["", "sub/", "sub/deep/"]) + f"n{self.count}.org"
        return name if name.replace(".org", ".html") not in self.taken else self.new_name()

    def step(self):
        names = self.note_names()
        action = self.random.choice(["add", "edit", "same-size", "touch-back", "rename", "remove", "swap", "link", "user-file", "take-over", "take-live",
                                     "file", "exclude"] if names else ["add"])
        if action == "add":
            write(self.notes / self.new_name(), self.text())
        elif action == "edit":
            write(self.notes / self.random.choice(names), self.text())
        elif action in ("same-size", "touch-back"):
            path = self.notes / self.random.choice(names)
            if path.is_symlink():
                return action
            old = os.stat(path)
            write(path, self.text(old.st_size))
            if action == "touch-back":
                os.utime(path, ns=(old.st_atime_ns, old.st_mtime_ns))
        elif action == "rename":
            target = self.notes / self.new_name()
            target.parent.mkdir(parents=True, exist_ok=True)
            (self.notes / self.random.choice(names)).rename(target)
        elif action == "remove":
            (self.notes / self.random.choice(names)).unlink()
        elif action == "swap" and len(names) > 1:
            a, b = (self.notes / n for n in self.random.sample(names, 2))
            a.rename(self.notes / "swap.tmp")
            b.rename(a)
            (self.notes / "swap.tmp").rename(b)
        elif action == "link":
            source = write(self.scratch / f"s{self.count}.org", self.text())
            self.count += 1
            target = self.notes / self.random.choice(names)
            target.unlink()
            target.symlink_to(source)
        elif action == "file":
            # A file of the tree, not a note, that notes link to: made, changed, or removed.
            path = self.notes / self.random.choice(["pic.png", "sub/pic.png", ".hid.png"])
            if path.exists() and self.random.random() < 0.4:
                path.unlink()
            else:
                write(path, f"picture {self.count}\n" * self.random.randint(1, 3))
                self.count += 1
        elif action == "exclude":
            # The notes of a folder left out by the settings, or let in again.
            settings = self.notes / ".tamsel.toml"
            if settings.exists():
                settings.unlink()
            else:
                write(settings, '[site]\nexclude = ["sub/deep/**"]\n')
        elif action == "user-file":
            name = f"mine/{self.count}.txt" if self.random.random() < 0.5 else f"mine{self.count}.html"
            self.count += 1
            self.user[name] = f"the user's {name}".encode()
            write(self.site / name, self.user[name])
        elif action == "take-over":
            # A page whose note is gone, made the user's own (the site's own pages, the index
            # and the tags', are no note's).
            pages = {str(p.relative_to(self.site)) for p in self.site.rglob("*.html") if p.parent.name != "tags"} - set(self.user) - {"index.html"}
            retired = sorted(p for p in pages if p.replace(".html", ".org") not in names)
            if retired:
                name = self.random.choice(retired)
                self.user[name] = b"<p>taken over</p>"
                self.taken.add(name)
                write(self.site / name, self.user[name])
        elif action == "take-live":
            # The page of a note that is still there, made the user's own: every build after
            # it says so and keeps the page, and the site is what a fresh build into a folder
            # holding that page makes.
            pages = sorted(n.replace(".org", ".html") for n in names if (self.site / n.replace(".org", ".html")).is_file())
            pages = [p for p in pages if p not in self.user and p != "index.html"]
            if pages:
                name = self.random.choice(pages)
                self.user[name] = b"<p>mine, though its note is there</p>"
                self.taken.add(name)
                write(self.site / name, self.user[name])
        return action

    def refused_only(self, done, site):
        """Whether `done` failed only for the pages the user took."""
        taken = {f"tamsel: error: {site}/{name}: was not written by tamsel; left as it is (--force writes over it)" for name in self.taken}
        lines = [line for line in done.stderr.decode().splitlines() if line.startswith("tamsel: error: ")]
        return done.returncode == (2 if lines else 0) and set(lines) <= taken

    def fresh(self, tmp_path):
        """The pages a first run of the same notes writes into a folder that holds the user's
        files, and no record."""
        out = tmp_path / "fresh"
        shutil.rmtree(out, ignore_errors=True)
        for name, data in self.user.items():
            write(out / name, data)
        done = tamsel(self.notes, "-d", out, *self.OPTIONS)
        assert self.refused_only(done, out), done.stderr
        return {name: data for name, data in files(out).items() if name != RECORD}

    def build(self, tmp_path):
        """A run of tamsel -d, with or without --delete, checked against a fresh run, its own
        pages (the index, the tags') and the pages the user took included; then, at times, a
        same-size edit at once, within the tick of the run, which the next run must see.
        Returns how many pages were compared."""
        delete = self.random.random() < 0.5
        done = tamsel(self.notes, "-d", self.site, *self.OPTIONS, *(["--delete"] if delete else []))
        assert self.refused_only(done, self.site), done.stderr
        expected = self.fresh(tmp_path)
        site = files(self.site)
        # A page is as a fresh build makes it, but for its date, which a note saved as it was
        # keeps from the build before.
        self.stale += sum(not as_fresh(site.get(name), data, self.last.get(name)) for name, data in expected.items())
        self.last = site
        self.changed += sum(site.get(name) != data for name, data in self.user.items())
        # A word of a note left out, in any file of the site, the record among them.
        self.leaked += sum(any(secret.encode() in data for secret in self.secrets)
                           for name, data in site.items() if name not in self.user)
        if delete:
            tamsels = set(site) - set(self.user) - {RECORD}
            # A renamed note's old page, which leads to its new one, is no page left stale.
            self.left += sum(not leads_to(name, site[name], expected) for name in tamsels - set(expected))
        names = [n for n in self.note_names() if not (self.notes / n).is_symlink()]
        if names and self.random.random() < 0.3:
            path = self.notes / self.random.choice(names)
            write(path, self.text(path.stat().st_size))
        return len(expected)


def leads_to(name, page, pages):
    """Whether `page`, at `name`, is a redirect to one of `pages` (by name)."""
    found = re.search(rb'<meta http-equiv="refresh" content="0; url=([^"]+)">', page)
    if found is None or GENERATOR_MARK not in page:
        return False
    target = posixpath.normpath(posixpath.join(posixpath.dirname(name), unquote(found.group(1).decode())))
    return target in pages


def as_fresh(page, fresh, last):
    """Whether `page` is what a fresh build made (`fresh`), but that its date may be the one
    the build before gave it (`last`), as a note saved as it was keeps its date."""
    if page is None:
        return False
    return (undated({0: page}) == undated({0: fresh})
            and date_of(page) in {date_of(fresh), date_of(last or b"")})


def run_history(root, tmp_path, steps, seed):
    """Runs a history of `steps` changes with builds among them; returns its figures."""
    history = History(root, seed)
    history.changed = history.left = history.leaked = 0
    builds = compared = 0
    for _ in range(steps):
        history.step()
        if history.random.random() < 0.4:
            compared += history.build(tmp_path)
            builds += 1
    compared += history.build(tmp_path)
    return {"steps": steps, "builds": builds + 1, "pages compared": compared, "stale pages": history.stale,
            "user files changed": history.changed, "stale pages left by --delete": history.left,
            "files holding a private word": history.leaked, "private notes": len(history.secrets)}


def check_history(figures):
    print(figures)
    assert (figures["stale pages"], figures["user files changed"], figures["stale pages left by --delete"],
            figures["files holding a private word"]) == (0, 0, 0, 0), figures


@pytest.mark.slow
@pytest.mark.parametrize("seed", [1, 2])
def test_a_random_history_of_changes_leaves_every_page_fresh_and_every_user_file_alone(tmp_path, seed):
    root = tmp_path / "model"
    root.mkdir()
    check_history(run_history(root, tmp_path, 200, seed))


@pytest.fixture
def coarse_filesystem(tmp_path):
    """A folder on an ext4 filesystem of 128-byte inodes, whose timestamps are whole seconds,
    made on a loop device: only as root, where loop devices work."""
    if os.geteuid() != 0 or shutil.which("mkfs.ext4") is None:
        pytest.skip("a loop-mounted filesystem needs root and mkfs.ext4")
    image, mount = tmp_path / "coarse.img", tmp_path / "coarse"
    mount.mkdir()
    subprocess.run(["truncate", "-s", "64M", image], check=True)
    subprocess.run(["mkfs.ext4", "-q", "-F", "-I", "128", image], check=True, capture_output=True)
    if subprocess.run(["mount", "-o", "loop", image, mount], capture_output=True).returncode != 0:
        pytest.skip("no loop device to mount a filesystem on")
    try:
        probe = write(mount / "probe", "x")
        assert os.stat(probe).st_mtime_ns % 1_000_000_000 == 0, "timestamps are not whole seconds"
        probe.unlink()
        yield mount
    finally:
        subprocess.run(["umount", mount], check=True)


@pytest.mark.slow
def test_a_random_history_on_one_second_timestamps(coarse_filesystem, tmp_path):
    check_history(run_history(coarse_filesystem, tmp_path, 300, 3))


def test_a_same_size_edit_in_the_second_of_a_build_is_converted_by_the_next(coarse_filesystem):
    notes, site = coarse_filesystem / "notes", coarse_filesystem / "site"
    stale = 0
    for round in range(20):
        write(notes / "a.org", f"* edit {round:04d} a\n")
        assert tamsel(notes, "-d", site).returncode == 0
        write(notes / "a.org", f"* edit {round:04d} b\n")
        assert tamsel(notes, "-d", site).returncode == 0
        stale += (site / "a.html").read_bytes() != tamsel(notes / "a.org").stdout
    assert stale == 0


def test_runs_at_once_into_one_folder_take_turns_and_lose_none_of_each_others_record(tmp_path):
    # As the cluster recipe runs batches of one folder: each run waits for the one writing
    # into the folder, and reads the record it left, so none loses another's entries and the
    # same runs again convert nothing.
    notes = [write(tmp_path / "notes" / f"n{i}.org", f"* note {i}\n") for i in range(12)]
    waiting = f"another run of tamsel is writing into it; waiting for it to end"
    # A note written within the tick of the filesystem's clock that a run starts in may change
    # again unseen, and is read again by the next run, which records that: the runs start a
    # tick later.
    time.sleep(0.05)

    def all_at_once(site):
        runs = [subprocess.Popen([TAMSEL, note, "-d", site], stderr=subprocess.PIPE) for note in notes]
        said = [(run.wait(timeout=60), run.stderr.read().decode()) for run in runs]
        for run in runs:
            run.stderr.close()
        assert [status for status, _ in said] == [0] * len(notes)
        assert all(text in ("", f"tamsel: note: {site}: {waiting}\n") for _, text in said), said

    for round in range(4):
        site = tmp_path / f"site{round}"
        all_at_once(site)
        assert sorted(p.name for p in site.glob("*.html")) == sorted(f"n{i}.html" for i in range(12))
        written = {p.name: p.stat().st_mtime_ns for p in site.iterdir()}
        all_at_once(site)
        assert {p.name: p.stat().st_mtime_ns for p in site.iterdir()} == written
