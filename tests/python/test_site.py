"""tamsel -d as a site builder: the index page, runs that redo only what changed, outputs
whose inputs are gone, and a record that is never trusted for paths."""

import html
import os
import re
import time
from pathlib import Path

import html5lib
import pytest

from cli import age, search_form, shard_of, site_page, tamsel, write

RECORD = ".tamsel-record"


@pytest.fixture
def notes(tmp_path):
    """A tree of outlines, some titled, in nested folders."""
    folder = tmp_path / "notes"
    write(folder / "inbox.org", "#+TITLE: Inbox & <later>\n* A [[x]]\n")
    write(folder / "projects" / "garden.org", "#+TITLE: Garden plan\n* Seeds\n")
    write(folder / "projects" / "house" / "roof.org", "* Roof\n")
    write(folder / "reading list.org", "* Books\n")
    return age(folder)


def state(folder):
    """Every file below `folder` (the record too) with its inode and modification time."""
    return {str(p.relative_to(folder)): (p.stat().st_ino, p.stat().st_mtime_ns) for p in folder.rglob("*") if p.is_file()}


def pages(folder):
    return sorted(str(p.relative_to(folder)) for p in folder.rglob("*.html"))


def index_links(page):
    """The index's entries as (href, text, the folders it lies in) in document order."""
    body = html5lib.parse(page, namespaceHTMLElements=False).find("body")
    found = []

    def walk(node, folders):
        for child in node:
            if child.tag == "li" and child.get("class") == "note":
                anchor = child.find("a")
                found.append((anchor.get("href"), "".join(anchor.itertext()), folders))
            elif child.tag == "li":
                walk(child, folders + (child.find("span").text,))
            elif child.tag == "ul":
                walk(child, folders)

    walk(body, ())
    return found, body.find("h1").text


def test_the_index_leads_to_every_page_by_its_title_through_its_folders(notes, tmp_path):
    site = tmp_path / "site"
    done = tamsel(notes, "-d", site, "--page", "--index")
    assert (done.returncode, done.stderr) == (0, b"")
    links, heading = index_links((site / "index.html").read_text(encoding="utf-8"))
    assert heading == "site"
    # A folder's notes by title, then its folders.
    assert links == [
        ("inbox.html", "Inbox & <later>", ()),
        ("reading%20list.html", "reading list", ()),
        ("projects/garden.html", "Garden plan", ("projects",)),
        ("projects/house/roof.html", "roof", ("projects", "house")),
    ]
    for href, _, _ in links:
        assert (site / href.replace("%20", " ")).is_file()
    page = (site / "index.html").read_text(encoding="utf-8")
    assert "Inbox &amp; &lt;later&gt;" in page and "<style>" in page
    assert page.startswith(tamsel(notes / "inbox.org", "--page").stdout.decode()[:15])


def test_the_index_takes_its_title_and_stylesheet_from_the_options(notes, tmp_path):
    site = tmp_path / "site"
    assert tamsel(notes, "-d", site, "--page", "--index", "--title", "My <notes>", "--css", "s.css").returncode == 0
    page = (site / "index.html").read_text(encoding="utf-8")
    assert "<title>My &lt;notes&gt;</title>" in page and "<h1>My &lt;notes&gt;</h1>" in page
    assert '<link rel="stylesheet" href="s.css">' in page
    # The title names the index, not the pages.
    assert "<title>roof</title>" in (site / "projects" / "house" / "roof.html").read_text()


def test_a_name_that_is_not_utf8_shows_as_the_pages_show_it(tmp_path):
    folder = tmp_path / "n"
    write(Path(os.fsdecode(bytes(folder) + b"/caf\xe9/x.org")), "* X\n")
    site = tmp_path / "site"
    assert tamsel(folder, "-d", site, "--page", "--index").returncode == 0
    links, _ = index_links((site / "index.html").read_bytes().decode("utf-8"))
    assert links == [("caf%E9/x.html", "x", ("caf\ufffd",))]


def test_a_note_named_index_is_the_home_page_and_the_index_makes_way(notes, tmp_path):
    write(notes / "index.org", "#+TITLE: Home\n* I\n")
    site = tmp_path / "site"
    done = tamsel(notes, "-d", site, "--page", "--index")
    assert (done.returncode, done.stderr) == (0, b"")
    assert b"<h1>Home</h1>" in (site / "index.html").read_bytes()
    links, _ = index_links((site / "sitemap.html").read_text())
    assert ("index.html", "Home", ()) in links
    # Every page leads home and to the index; the home page to the index alone.
    assert b'<a href="../index.html">Home</a><a href="../sitemap.html">Index</a>' in (site / "projects" / "garden.html").read_bytes()
    assert b'<nav class="site"><a href="sitemap.html">Index</a>' + search_form("search.html") + b'</nav>' in (site / "index.html").read_bytes()
    # Without the note, the index goes back to index.html and the sitemap is removed.
    (notes / "index.org").unlink()
    done = tamsel(notes, "-d", site, "--page", "--index", "--delete")
    assert done.returncode == 0, done.stderr
    assert not (site / "sitemap.html").exists()
    assert index_links((site / "index.html").read_text())[0][0][0] == "inbox.html"


def test_a_note_where_the_sitemap_goes_is_refused_before_anything_is_written(notes, tmp_path):
    write(notes / "index.org", "* I\n")
    write(notes / "sitemap.org", "* S\n")
    site = tmp_path / "site"
    done = tamsel(notes, "-d", site, "--page", "--index")
    assert done.returncode == 2
    assert done.stderr == f"tamsel: error: {site}/sitemap.html: would be written from {notes}/sitemap.org and is the index (--index)\n".encode()
    assert pages(site) == []
    assert tamsel(notes, "-d", site, "--page").returncode == 0


@pytest.mark.parametrize("args", [["--index"], ["--index", "--page"], ["--force"], ["--delete"]])
def test_the_site_options_need_an_output_folder(notes, args):
    assert tamsel(notes / "inbox.org", *args).returncode == 2


def test_a_second_run_with_nothing_changed_writes_nothing(notes, tmp_path):
    site = tmp_path / "site"
    assert tamsel(notes, "-d", site, "--page", "--index").returncode == 0
    before = state(site)
    done = tamsel(notes, "-d", site, "--page", "--index")
    assert (done.returncode, done.stderr) == (0, b"")
    assert state(site) == before


def test_only_the_changed_input_is_converted_again(notes, tmp_path):
    site = tmp_path / "site"
    assert tamsel(notes, "-d", site, "--page", "--index").returncode == 0
    before = state(site)
    write(notes / "projects" / "garden.org", "#+TITLE: Garden, in May\n* Seeds\n")
    assert tamsel(notes, "-d", site, "--page", "--index").returncode == 0
    after = state(site)
    changed = {name for name in after if after[name] != before.get(name)}
    # The index shows the new title; the record says so; the search finds its new words, by
    # their shards, and its chunk of the notes shows its title.
    assert changed == {"projects/garden.html", "index.html", RECORD, "search/n/0.js", shard_of("in"), shard_of("may")}
    assert "Garden, in May" in (site / "index.html").read_text()
    header = (b'<nav class="site"><a href="../index.html">Index</a><span class="path"><a href="../index.html#folder-projects">projects</a></span>'
              + search_form("../search.html") + b'</nav>\n')
    assert (site / "projects" / "garden.html").read_bytes() == site_page(tamsel(notes / "projects" / "garden.org", "--page").stdout, header, notes / "projects" / "garden.org")


def test_an_input_touched_but_not_changed_leaves_its_output_as_it_is(notes, tmp_path):
    site = tmp_path / "site"
    assert tamsel(notes, "-d", site, "--page").returncode == 0
    before = state(site)
    os.utime(notes / "inbox.org")
    assert tamsel(notes, "-d", site, "--page").returncode == 0
    after = state(site)
    # Converted again, as its time says, but the page it gives is the same file as before.
    assert {name for name in after if after[name] != before[name]} == {RECORD}


def test_a_changed_option_or_force_converts_everything_and_says_why(notes, tmp_path):
    site = tmp_path / "site"
    assert tamsel(notes, "-d", site, "--page").returncode == 0
    before = state(site)
    done = tamsel(notes, "-d", site, "--page", "--css", "new.css")
    assert done.returncode == 0
    assert done.stderr == (
        f"tamsel: note: converting everything: the options or the build of tamsel differ from those {site}/{RECORD} was written with\n"
    ).encode()
    after = state(site)
    assert all(after[name] != before[name] for name in pages(site))
    assert '<link rel="stylesheet" href="new.css">' in (site / "inbox.html").read_text()
    # --force converts every input; the pages it gives are the same, so none is rewritten.
    again = state(site)
    forced = tamsel(notes, "-d", site, "--page", "--css", "new.css", "--force")
    assert (forced.returncode, forced.stderr) == (0, b"")
    assert {name: v for name, v in state(site).items() if name != RECORD} == {n: v for n, v in again.items() if n != RECORD}


def test_outputs_kept_from_a_run_with_other_options_are_not_taken_for_up_to_date(notes, tmp_path):
    site = tmp_path / "site"
    assert tamsel(notes, "-d", site, "--page", "--css", "a.css").returncode == 0
    # A run over one file with another stylesheet keeps the others' entries, as tamsel's...
    assert tamsel(notes / "inbox.org", "-d", site, "--page", "--css", "b.css").returncode == 0
    # ...but a run over the whole tree with that stylesheet must write them again.
    assert tamsel(notes, "-d", site, "--page", "--css", "b.css").returncode == 0
    for name in pages(site):
        assert '<link rel="stylesheet" href="b.css">' in (site / name).read_text(), name


def test_a_page_edited_by_hand_is_written_again_while_it_keeps_the_mark_and_kept_without(notes, tmp_path):
    site = tmp_path / "site"
    assert tamsel(notes, "-d", site, "--page").returncode == 0
    page = site / "inbox.html"
    write(page, page.read_bytes().replace(b"<h1>", b"<h1>edited "))
    assert tamsel(notes, "-d", site, "--page").returncode == 0
    assert page.read_bytes() == site_page(tamsel(notes / "inbox.org", "--page").stdout, note=notes / "inbox.org")
    write(page, "<p>mine now</p>")
    done = tamsel(notes, "-d", site, "--page")
    assert (done.returncode, done.stderr) == (2, f"tamsel: error: {page}: was not written by tamsel; left as it is (--force writes over it)\n".encode())
    assert page.read_text() == "<p>mine now</p>"
    assert tamsel(notes, "-d", site, "--page", "--force").returncode == 0
    assert page.read_bytes() == site_page(tamsel(notes / "inbox.org", "--page").stdout, note=notes / "inbox.org")


def test_outputs_of_inputs_that_are_gone_are_named_and_removed_only_with_delete(notes, tmp_path):
    site = tmp_path / "site"
    assert tamsel(notes, "-d", site, "--page", "--index").returncode == 0
    write(site / "mine.html", "a page of my own")
    write(site / "projects" / "house" / "notes.txt", "kept")
    # Moved and changed, so that it is no rename (test_site_feeds.py has those): a note gone
    # and a new one.
    roof = notes / "projects" / "house" / "roof.org"
    write(notes / "projects" / "roof.org", roof.read_text() + "* And a new heading\n")
    roof.unlink()
    (notes / "reading list.org").unlink()
    done = tamsel(notes, "-d", site, "--page", "--index")
    assert done.returncode == 0
    assert done.stderr.decode().splitlines() == [
        f"tamsel: note: {site}/projects/house/roof.html: its input {notes}/projects/house/roof.org is gone; --delete removes it",
        f"tamsel: note: {site}/reading list.html: its input {notes}/reading list.org is gone; --delete removes it",
    ]
    assert "projects/roof.html" in pages(site) and "reading list.html" in pages(site)
    links, _ = index_links((site / "index.html").read_text())
    assert [href for href, _, _ in links] == ["inbox.html", "projects/garden.html", "projects/roof.html"]

    done = tamsel(notes, "-d", site, "--page", "--index", "--delete")
    assert done.returncode == 0
    assert done.stderr.decode().splitlines() == [
        f"tamsel: removed {site}/projects/house/roof.html: its input is gone",
        f"tamsel: removed {site}/reading list.html: its input is gone",
    ]
    assert pages(site) == ["inbox.html", "index.html", "mine.html", "projects/garden.html", "projects/roof.html", "search.html"]
    assert (site / "projects" / "house" / "notes.txt").read_text() == "kept"
    # Nothing stale is left in the record: a further --delete has nothing to say.
    assert tamsel(notes, "-d", site, "--page", "--index", "--delete").stderr == b""


def test_a_folder_left_empty_by_delete_goes_too(notes, tmp_path):
    site = tmp_path / "site"
    assert tamsel(notes, "-d", site).returncode == 0
    (notes / "projects" / "house" / "roof.org").unlink()
    assert tamsel(notes, "-d", site, "--delete").returncode == 0
    assert not (site / "projects" / "house").exists() and (site / "projects").is_dir()


def test_a_run_over_part_of_the_tree_removes_nothing_of_the_rest(notes, tmp_path):
    site = tmp_path / "site"
    assert tamsel(notes, "-d", site).returncode == 0
    assert tamsel(notes / "inbox.org", "-d", site, "--delete").returncode == 0
    assert pages(site) == ["inbox.html", "projects/garden.html", "projects/house/roof.html", "reading list.html"]


# Records that must not be used: damaged ones, and forged ones that name files outside the
# folder. Each means a full run, said in one line, and nothing written or removed outside.
def entry_line(output, input="/x.org", read="1", stamps=("1",) * 15, title="t", flags="0", date="0"):
    """A line of a record: the output, the input, when it was read, the stamps of the input,
    its link and the output (device, inode, size, modified, changed), the title, the numbers
    of items and of headings that make none, its flags, its date, when it changed and the
    digest of its lines, and the digest of what the site gave it."""
    return "\t".join([output, input, read, *stamps, title, "1", "0", flags, date, "5", "7", "1"]).encode() + b"\n"


HEAD = b"tamsel-record 5\nsettings x\n"
FORGED = [
    ("not-ours", b"something else\n", "it is not a record of this tamsel"),
    ("older", b"tamsel-record 4\nsettings x\n", "it is not a record of this tamsel"),
    ("cut-short", b"tamsel-record 5\nsettings x", "it is cut short"),
    ("fields", HEAD + b"a.html\t/x.org\t1\n", "an entry has 3 fields"),
    ("escape", HEAD + entry_line("a.html", input="/x\\q.org"), "a field holds a stray backslash"),
    ("number", HEAD + entry_line("a.html", read="one"), "a number is not one"),
    ("title", HEAD + entry_line("a.html").replace(b"\tt\t", b"\t\xff\t"), "a title is not UTF-8"),
    ("kind", HEAD + entry_line("a.html")[:-1] + b"\tQwhat\n", "an entry has a field of no kind it may have"),
    ("twice", HEAD + entry_line("a.html") + entry_line("a.html", input="/y.org"), "an output is named twice"),
    ("flags", HEAD + entry_line("a.html", flags="4"), "an entry has flags of no meaning"),
    ("date", HEAD + entry_line("a.html", date="-5"), "an entry has a date of no meaning"),
    # A file copied is recorded under its own name, from a file of that name.
    ("copied", HEAD + entry_line("a.png", input="/n/b.png", flags="2"), "an entry names a file copied from elsewhere"),
    ("copied-nothing", HEAD + entry_line("a.png", input="", flags="2"), "an entry names a file copied from elsewhere"),
]
OUTSIDE = ["../victim.html", "/tmp/victim.html", "sub/../../victim.html", "./victim.html", "sub//victim.html", "victim.txt"]


@pytest.mark.parametrize("name, text, why", FORGED, ids=[f[0] for f in FORGED])
def test_a_damaged_record_means_a_full_run(notes, tmp_path, name, text, why):
    site = tmp_path / "site"
    write(site / RECORD, text)
    done = tamsel(notes, "-d", site, "--delete")
    assert done.returncode == 0
    assert done.stderr == f"tamsel: note: {site}/{RECORD}: not a record tamsel can use ({why}); converting everything\n".encode()
    assert len(pages(site)) == 4
    assert tamsel(notes, "-d", site).stderr == b""  # the record is whole again


@pytest.mark.parametrize("output", OUTSIDE)
def test_a_record_naming_a_file_outside_its_folder_is_not_used(notes, tmp_path, output):
    site = tmp_path / "site"
    victim = write(tmp_path / "victim.html", "not tamsel's")
    assert tamsel(notes, "-d", site).returncode == 0
    # A forged entry in an otherwise good record, whose input is gone.
    record = (site / RECORD).read_bytes()
    info = victim.stat()
    stamp = [str(n) for n in (info.st_dev, info.st_ino, info.st_size, info.st_mtime_ns, info.st_ctime_ns)]
    write(site / RECORD, record + entry_line(output, "/gone.org", "1", ["1"] * 10 + stamp))
    done = tamsel(notes, "-d", site, "--delete")
    assert done.returncode == 0
    assert b"an entry names an output outside its folder" in done.stderr
    assert victim.read_text() == "not tamsel's"
    assert sorted(p.name for p in tmp_path.iterdir()) == ["notes", "site", "victim.html"]


def test_delete_follows_no_link_out_of_the_folder(notes, tmp_path):
    site = tmp_path / "site"
    elsewhere = tmp_path / "elsewhere"
    write(elsewhere / "roof.html", "not tamsel's")
    assert tamsel(notes, "-d", site).returncode == 0
    # The folder of a recorded output replaced by a link to a folder outside.
    house = site / "projects" / "house"
    (house / "roof.html").unlink()
    house.rmdir()
    house.symlink_to(elsewhere)
    (notes / "projects" / "house" / "roof.org").unlink()
    assert tamsel(notes, "-d", site, "--delete").returncode == 0
    assert (elsewhere / "roof.html").read_text() == "not tamsel's"


def test_a_run_that_converts_nothing_says_so_on_a_terminal(notes, tmp_path):
    import pty
    import subprocess

    from cli import TAMSEL

    site = tmp_path / "site"
    assert tamsel(notes, "-d", site).returncode == 0
    main, secondary = pty.openpty()
    with os.fdopen(main, "rb", buffering=0) as terminal:
        done = subprocess.run([str(TAMSEL), str(notes), "-d", str(site)], stderr=secondary, timeout=60)
        os.close(secondary)
        said = terminal.read(4096)
    assert done.returncode == 0
    assert re.sub(rb"\x1b\[[0-9;]*[A-Za-z]|\r", b"", said).decode() == f"tamsel: nothing to convert: every output in {site} is up to date\n"


def test_the_record_keeps_titles_for_an_index_of_pages_left_as_they_were(notes, tmp_path):
    site = tmp_path / "site"
    assert tamsel(notes, "-d", site, "--page").returncode == 0
    assert tamsel(notes, "-d", site, "--page", "--index").returncode == 0
    links, _ = index_links((site / "index.html").read_text())
    assert [text for _, text, _ in links] == ["Inbox & <later>", "reading list", "Garden plan", "roof"]
    assert html.escape("Inbox & <later>") in (site / "index.html").read_text()


def test_a_record_that_is_no_regular_file_is_not_read_and_holds_nothing_up(notes, tmp_path):
    # A FIFO would block a reader that opened it; it is seen for what it is, not read, and
    # not replaced: the pages are written, and the run fails.
    site = tmp_path / "site"
    site.mkdir()
    os.mkfifo(site / RECORD)
    done = tamsel(notes, "-d", site)
    assert done.returncode == 2
    assert done.stderr == (f"tamsel: note: {site}/{RECORD}: not a record tamsel can use "
                           f"({site}/{RECORD}: is not a regular file); converting everything\n"
                           f"tamsel: error: {site}/{RECORD}: is not a regular file; left as it is\n").encode()
    assert len(pages(site)) == 4 and (site / RECORD).is_fifo()


def test_a_site_table_gives_the_options_of_a_site_build_and_the_command_line_wins(notes, tmp_path):
    write(tmp_path / ".tamsel.toml", '[check]\nignore = ["E1"]\n[site]\npage = true\nindex = true\ncss = "/s.css"\ntitle = "Mine"\ndelete = true\n')
    site = tmp_path / "site"
    assert tamsel(notes, "-d", site).returncode == 0
    assert '<link rel="stylesheet" href="/s.css">' in (site / "inbox.html").read_text()
    _, heading = index_links((site / "index.html").read_text())
    assert heading == "Mine"
    (notes / "inbox.org").unlink()
    assert b"removed" in tamsel(notes, "-d", site).stderr
    # The command line wins; --check reads its own table of the same file.
    assert tamsel(notes, "-d", site, "--css", "/t.css").returncode == 0
    assert '<link rel="stylesheet" href="/t.css">' in (site / "reading list.html").read_text()
    assert tamsel("--check", notes).returncode == 0
    # Without -d the table has no say: --css still needs --page.
    done = tamsel(notes / "reading list.org", "--css", "x.css")
    assert (done.returncode, done.stderr) == (2, b"tamsel: error: --css requires --page\nRun with --help for more information.\n")
