"""A site whose links lead somewhere: notes linked to notes across folders, hashtags to tag
pages, the notes that link to a page listed on it, a header on every page, and pages
written again exactly when what they hold changes, byte for byte as a fresh build."""

import os
import random
import re
import shutil
import signal
import subprocess
import time
from pathlib import Path
from urllib.parse import unquote, urlsplit

import html5lib
import pytest

from cli import NO_FEED_NOTE, TAMSEL, age, date_of, tamsel, undated, write

RECORD = ".tamsel-record"
SITE_ARGS = ("--page", "--index")

NOTES = {
    "index.org": "#+TITLE: Home\n* Start at [[file:projects/garden.org][the garden]]\n* Reading [[reading.org]]\n",
    "reading.org": "#+TITLE: Reading list\n* Books #books\n* Back [[index.org::Start][home]]\n* Raw [[notes.txt]]\n",
    "projects/garden.org": "#+TITLE: Garden\n* Seeds #garden #Spring\n** See [[../reading.org][the list]]\n* Shed [[./house/roof.org]]\n",
    "projects/house/roof.org": "* Roof #house #garden\n* Up [[file:../garden.org]]\n* Nowhere [[missing.org]]\n* Web [[https://example.org/a?b=1][web]]\n",
    "journal/2026-12-01.org": "* Planted #garden #spring\n**** too deep\n*** [[../projects/garden.org::Seeds][seeds]] #books\n",
    "empty.org": "Only text, no heading.\n",
}
# The targets that name no note of the tree, which keep the converter's address.
KEPT = {"notes.txt", "missing.org", "https://example.org/a?b=1"}


def make_notes(folder, notes=NOTES):
    for name, text in notes.items():
        write(folder / name, text)
    write(folder / "notes.txt", "not a note\n")
    age(folder)
    return folder


@pytest.fixture
def notes(tmp_path):
    return make_notes(tmp_path / "notes")


def build(notes, site, *args):
    done = tamsel(notes, "-d", site, *SITE_ARGS, *args)
    assert done.returncode == 0, done.stderr
    return done


def parse(path):
    return html5lib.parse(path.read_bytes(), namespaceHTMLElements=False)


def anchors(page):
    return [(a.get("href"), "".join(a.itertext())) for a in page.iter("a")]


def section_of(page, heading):
    """The section of a page under `heading` ("Links", "Linked from"), or None."""
    for section in page.findall("body/section"):
        if section.find("h2").text == heading:
            return section
    return None


def site_pages(site):
    return sorted(str(p.relative_to(site)) for p in site.rglob("*.html"))


# -- A model of the notes, independent of tamsel: the items' links and hashtags. --

HEADING = re.compile(r"^(\*{1,3}) (.*)$")


def model(notes):
    """By note (its path below `notes`): its items' link targets and their hashtags, for each
    item as (text, [tags]), every heading of the fixtures being one the grammar accepts."""
    found = {}
    for path in sorted(notes.rglob("*.org")):
        items = []
        for line in path.read_text().splitlines():
            heading = HEADING.match(line)
            if heading:
                text = heading.group(2)
                links = re.findall(r"\[\[([^\]]+)\](?:\[([^\]]+)\])?\]", text)
                tags = re.findall(r"#([A-Za-z0-9]+)", re.sub(r"\[\[[^\]]*\](\[[^\]]*\])?\]", "", text))
                items.append(([target for target, _ in links], list(dict.fromkeys(tags))))
        found[str(path.relative_to(notes))] = items
    return found


def note_of(notes, name, target):
    """The note (a path below `notes`) that `target`, in note `name`, names; or None."""
    target = target.removeprefix("file:").split("::")[0]
    if re.match(r"^[a-z]+:", target):
        return None
    path = os.path.normpath(os.path.join(os.path.dirname(name), target))
    return path if (notes / path).is_file() and path.endswith(".org") else None


def page_of(note):
    return note[: -len(".org")] + ".html"


def test_every_link_of_the_site_leads_to_a_page_of_it_or_keeps_its_address(notes, tmp_path):
    site = tmp_path / "site"
    done = build(notes, site)
    kept = set()
    for name in site_pages(site):
        page = parse(site / name)
        ids = {}
        for href, _ in anchors(page):
            parts = urlsplit(href)
            if parts.scheme or not parts.path.endswith(".html"):
                kept.add(href)
                continue
            target = (site / name).parent / unquote(parts.path)
            assert target.resolve().is_relative_to(site.resolve()) and target.is_file(), (name, href)
            if parts.fragment:
                if target not in ids:
                    ids[target] = {e.get("id") for e in parse(target).iter() if e.get("id")}
                assert parts.fragment in ids[target], (name, href)
    # The converter's addresses: a target naming no note of the tree is left as it is.
    assert kept == {"notes.txt", "missing.org", "https://example.org/a?b=1"}
    assert done.stderr == f"tamsel: 1 heading in 1 note makes no item; tamsel --check {notes} names them\n".encode()


def test_tag_pages_list_every_heading_that_holds_their_tag(notes, tmp_path):
    site = tmp_path / "site"
    build(notes, site)
    expected = {}  # tag: {note's page: number of its headings with the tag}
    for note, items in model(notes).items():
        for _, tags in items:
            for tag in tags:
                expected.setdefault(tag, {}).setdefault(page_of(note), 0)
                expected[tag][page_of(note)] += 1
    # Names that differ only in case get pages that no filesystem takes for one another.
    assert sorted(expected) == ["Spring", "books", "garden", "house", "spring"]
    files = {"Spring": "Spring", "books": "books", "garden": "garden", "house": "house", "spring": "spring-2"}
    assert sorted(site_pages(site / "tags")) == sorted([f"{f}.html" for f in files.values()] + ["index.html"])
    for tag, file in files.items():
        page = parse(site / "tags" / f"{file}.html")
        assert page.find("body/h1").text == f"#{tag}"
        listed = {}
        for group in page.find("body/ul"):
            note = unquote(group.find("a").get("href")).removeprefix("../")
            headings = group.findall("ul/li/a")
            assert {unquote(a.get("href")).removeprefix("../") for a in headings} == {note}
            listed[note] = len(headings)
        assert listed == expected[tag], tag
    assert sum(expected["garden"].values()) == 3
    index = (site / "tags" / "index.html").read_text()
    assert '<a href="garden.html">#garden</a> <span class="items">3 headings</span>' in index
    # A heading shows as its words, its links by their descriptions.
    assert "<a href=\"../journal/2026-12-01.html\">seeds #books</a>" in (site / "tags" / "books.html").read_text()
    # A hashtag's anchor leads to its tag's page.
    assert ("../../tags/garden.html", "#garden") in anchors(parse(site / "projects" / "house" / "roof.html"))


def test_every_page_lists_the_notes_that_link_to_it(notes, tmp_path):
    site = tmp_path / "site"
    build(notes, site)
    titles = {"index.org": "Home", "reading.org": "Reading list", "projects/garden.org": "Garden",
              "projects/house/roof.org": "roof", "journal/2026-12-01.org": "2026-12-01", "empty.org": "empty"}
    expected = {note: set() for note in titles}
    for note, items in model(notes).items():
        for targets, _ in items:
            for target in targets:
                linked = note_of(notes, note, target)
                if linked and linked != note:
                    expected[linked].add(note)
    assert expected["projects/garden.org"] == {"index.org", "projects/house/roof.org", "journal/2026-12-01.org"}
    for note, linking in expected.items():
        page = parse(site / page_of(note))
        section = page.find("body/section")
        if not linking:
            assert section is None, note
            continue
        assert section.find("h2").text == "Linked from"
        listed = {(os.path.normpath(os.path.join(os.path.dirname(note), unquote(a.get("href")))), a.text) for a in section.iter("a")}
        assert listed == {(page_of(n), titles[n]) for n in linking}, note


def test_a_note_that_links_to_another_in_many_ways_is_listed_once_in_the_order_of_the_notes(tmp_path):
    notes, site = tmp_path / "notes", tmp_path / "site"
    write(notes / "a.org", "* A\n")
    write(notes / "b.org", "* [[a.org][one]]\n* [[./a.org][two]] [[c.org]]\n* [[file:a.org::*A][three]]\n")
    write(notes / "c.org", "* [[a.org]] [[b.org]]\n* [[file:a.org]]\n")
    build(notes, site)
    for page, linking in {"a.html": ["b.html", "c.html"], "b.html": ["c.html"], "c.html": ["b.html"]}.items():
        section = section_of(parse(site / page), "Linked from")
        assert [a.get("href") for a in section.iter("a")] == linking, page


def test_a_note_of_many_links_leads_each_where_its_target_names(tmp_path):
    # Past a few links a note's are found by a table of their places, not looked through.
    notes, site = tmp_path / "notes", tmp_path / "site"
    for i in range(30):
        write(notes / f"n{i}.org", f"* N{i}\n")
    write(notes / "hub.org", "".join(f"* [[n{i}.org][to {i}]] [[./n{i * 7 % 30}.org][{i}]]\n"
                                     f"* [[n{i}.org][again]] [[nowhere{i}.org][{i}]]\n" for i in range(30)))
    build(notes, site)
    items = [a.get("href") for a in parse(site / "hub.html").find("body/ul").iter("a")]
    assert items == [href for i in range(30) for href in (f"n{i * 7 % 30}.html", f"nowhere{i}.org")]


def test_every_page_has_a_header_leading_home_to_the_index_and_its_folders(notes, tmp_path):
    site = tmp_path / "site"
    build(notes, site)
    nav = parse(site / "projects" / "house" / "roof.html").find("body/nav")
    assert anchors(nav) == [
        ("../../index.html", "Home"), ("../../sitemap.html", "Index"), ("../../tags/index.html", "Tags"),
        ("../../sitemap.html#folder-projects", "projects"), ("../../sitemap.html#folder-projects%2Fhouse", "house"),
    ]
    # The index lists every note by title within its folder, with its number of items.
    index = (site / "sitemap.html").read_text()
    assert '<li class="note"><a href="empty.html">empty</a> <span class="items">no item</span> <time datetime=' in index
    assert '<li class="note"><a href="projects/garden.html">Garden</a> <span class="items">3 items</span> <time datetime=' in index
    # A note with no item says so.
    assert '<p class="empty">No heading of this note makes an item.</p>' in (site / "empty.html").read_text()


def test_a_build_says_how_many_headings_made_no_item(notes, tmp_path):
    site = tmp_path / "site"
    write(notes / "projects" / "bad.org", "* fine\n* not fine!\n**** four\n")
    done = build(notes, site)
    assert done.stderr == f"tamsel: 3 headings in 2 notes make no item; tamsel --check {notes} names them\n".encode()
    # Also when nothing is read again, as the record keeps it; --check names them.
    assert build(notes, site).stderr == done.stderr
    found = tamsel("--check", notes)
    lines = found.stderr.decode().splitlines()[:-1]  # the summary left out
    assert found.returncode == 1 and len([line for line in lines if "warning:" not in line]) == 3
    # And the link that leads nowhere in the site, to the note it means.
    assert f"{notes}/projects/house/roof.org:3:11: warning: links to the note {notes}/projects/house/missing.org, which does not exist [W301]" in lines
    # A name a shell would split is quoted.
    spaced = tmp_path / "my notes"
    shutil.copytree(notes, spaced)
    assert b"tamsel --check '" + str(spaced).encode() + b"' names them" in build(spaced, tmp_path / "s2").stderr


def test_a_note_where_a_tag_page_goes_is_refused_before_anything_is_written(notes, tmp_path):
    write(notes / "tags" / "garden.org", "* About gardens\n")
    site = tmp_path / "site"
    done = tamsel(notes, "-d", site, *SITE_ARGS)
    assert done.returncode == 2
    assert done.stderr == f"tamsel: error: {site}/tags/garden.html: would be written from {notes}/tags/garden.org and is the page of the tag #garden\n".encode()
    assert site_pages(site) == []
    write(notes / "tags" / "index.org", "* About tags\n")
    (notes / "tags" / "garden.org").unlink()
    assert b"is the index of the tags" in tamsel(notes, "-d", site, *SITE_ARGS).stderr


def test_fragments_and_single_pages_are_as_before(notes, tmp_path):
    """Without --page, and without -d, nothing of the site is added."""
    site = tmp_path / "site"
    assert tamsel(notes, "-d", site).returncode == 0
    for note in model(notes):
        assert (site / page_of(note)).read_bytes() == tamsel(notes / note).stdout
    assert not (site / "tags").exists()
    assert b"href='Spring'" in tamsel(notes / "projects" / "garden.org", "--page").stdout


# -- Incremental builds: each equal to a fresh one, and only what changed written. --


def files(folder):
    return {str(p.relative_to(folder)): p.read_bytes() for p in folder.rglob("*") if p.is_file() and p.name != RECORD}


def stamps(folder):
    return {str(p.relative_to(folder)): (p.stat().st_ino, p.stat().st_mtime_ns) for p in folder.rglob("*") if p.is_file()}


def rename(notes, old, new):
    (notes / new).parent.mkdir(parents=True, exist_ok=True)
    (notes / old).rename(notes / new)


CHANGES = {
    "a title": lambda n: write(n / "reading.org", NOTES["reading.org"].replace("Reading list", "To read")),
    "a link added": lambda n: write(n / "empty.org", "* Now see [[projects/house/roof.org][the roof]]\n"),
    "a link removed": lambda n: write(n / "index.org", "#+TITLE: Home\n* Start at the garden\n* Reading [[reading.org]]\n"),
    "a tag added": lambda n: write(n / "reading.org", NOTES["reading.org"] + "* Poems #books #verse\n"),
    "the last heading of a tag": lambda n: write(n / "projects/house/roof.org", NOTES["projects/house/roof.org"].replace("#house ", "")),
    "a tag differing in case": lambda n: write(n / "empty.org", "* Big #GARDEN\n"),
    "a note a link named": lambda n: write(n / "projects/house/missing.org", "* Found\n"),
    "a note others link to removed": lambda n: (n / "reading.org").unlink(),
    "a note renamed": lambda n: rename(n, "projects/garden.org", "projects/plot.org"),
    "the home page removed": lambda n: (n / "index.org").unlink(),
    "a heading dropped": lambda n: write(n / "empty.org", "* fine\n* not fine!\n"),
    "nothing but its time": lambda n: os.utime(n / "reading.org"),
}


@pytest.mark.parametrize("change", CHANGES, ids=list(CHANGES))
def test_an_incremental_build_equals_a_fresh_one_and_writes_only_what_changed(notes, tmp_path, change):
    site = tmp_path / "site"
    build(notes, site, "--delete")
    before_files, before = files(site), stamps(site)
    CHANGES[change](notes)
    time.sleep(0.02)  # a tick: the change comes before the next run begins
    build(notes, site, "--delete")
    after_files, after = files(site), stamps(site)
    # As a fresh build, but for the dates, which only a build that knew the notes before
    # keeps: a note whose lines are as they were keeps the date they last changed.
    fresh = fresh_build(notes, tmp_path)
    if change == "a note renamed":
        # Its old page leads to its new one, which a fresh build knows nothing of.
        redirect = after_files.pop("projects/garden.html")
        assert b'<meta http-equiv="refresh" content="0; url=plot.html">' in redirect
    assert undated(after_files) == undated(fresh)
    for name, page in after_files.items():
        assert date_of(page) in {date_of(before_files.get(name, b"")), date_of(fresh[name])}, name
    if change == "nothing but its time":
        assert date_of(after_files["reading.html"]) == date_of(before_files["reading.html"])
        assert date_of(fresh["reading.html"]) != date_of(before_files["reading.html"])
    # A page is written again where what it holds changed, and only there.
    written = {name for name in after if name != RECORD and after[name] != before.get(name) and name in after_files}
    differ = {name for name in after_files if after_files[name] != before_files.get(name)}
    assert written == differ
    # Then nothing is written.
    settled = stamps(site)
    build(notes, site, "--delete")
    assert stamps(site) == settled


@pytest.mark.skipif(shutil.which("strace") is None, reason="needs strace (make test installs it)")
def test_a_run_with_nothing_changed_reads_no_note_and_writes_no_file(notes, tmp_path):
    site = tmp_path / "site"
    build(notes, site)
    before = stamps(site)
    log = tmp_path / "strace.log"
    subprocess.run(["strace", "-f", "-o", log, "-e", "trace=open,openat,openat2", TAMSEL, notes, "-d", site, *SITE_ARGS], check=True, capture_output=True,
                   # LeakSanitizer cannot run under ptrace; the other tests look for leaks.
                   env={**os.environ, "ASAN_OPTIONS": "detect_leaks=0"})
    opened = [line for line in log.read_text().splitlines() if ".org\"" in line and "O_DIRECTORY" not in line]
    assert opened == []
    assert stamps(site) == before


# -- --watch: a build on every save, each equal to a fresh one. --


def fresh_build(notes, tmp_path):
    """The files of a fresh build of `notes`, into a folder named as the site is: the index
    is titled by its folder."""
    fresh = tmp_path / "fresh" / "site"
    build(notes, fresh)
    return files(fresh)


class Watching:
    """tamsel --watch running, its standard error read a line at a time."""

    def __init__(self, notes, site, *args):
        import queue
        import threading

        # Ctrl-C as a terminal sends it, even where these tests run with it ignored (in the
        # background), which tamsel would keep ignoring.
        self.process = subprocess.Popen([str(TAMSEL), str(notes), "-d", str(site), *SITE_ARGS, "--watch", *args], stderr=subprocess.PIPE,
                                        preexec_fn=lambda: signal.signal(signal.SIGINT, signal.SIG_DFL))
        self.lines = queue.Queue()
        threading.Thread(target=lambda: [self.lines.put(line.decode()) for line in self.process.stderr], daemon=True).start()

    def next_line(self, timeout=20):
        """The next line of its standard error, but for the line NO_FEED_NOTE."""
        line = self.lines.get(timeout=timeout)
        return self.lines.get(timeout=timeout) if line.encode() == NO_FEED_NOTE else line

    def until_watching(self):
        """Past the first build's lines, once it watches."""
        while self.next_line() != "tamsel: watching for changes; Ctrl-C ends it\n":
            pass

    def after_save(self):
        """The line of the build a save brings, skipping any other; and should the save's
        events have come apart into two builds, the line of the last, once none follows."""
        import queue

        line = None
        while True:
            try:
                got = self.next_line(timeout=20 if line is None else 0.5)
            except queue.Empty:
                return line
            if ": wrote " in got or ": nothing to write" in got:
                line = got

    def stop(self):
        self.process.send_signal(signal.SIGINT)
        return self.process.wait(timeout=20)


def test_watch_builds_again_on_every_save_as_a_fresh_build_would(notes, tmp_path):
    site = tmp_path / "site"
    watching = Watching(notes, site)
    try:
        assert watching.next_line() == "tamsel: 1 heading in 1 note makes no item; tamsel --check " + str(notes) + " names them\n"
        assert watching.next_line() == "tamsel: watching for changes; Ctrl-C ends it\n"
        # Each change, what it leaves of a note that is gone (its page stays until --delete),
        # and the line it brings where it is known.
        steps = [
            ("an edit", lambda: write(notes / "reading.org", NOTES["reading.org"] + "* More #books\n"), None,
             f"tamsel: {notes}/reading.org: wrote reading.html, tags/books.html, tags/index.html and sitemap.html\n"),
            # Written first as the last build linked it, then again by the build: its new tag
            # has no page yet, its new title is in other pages' lists.
            ("an edit with a new title, tag and link", lambda: write(notes / "projects" / "garden.org", "#+TITLE: Garden plan\n* Seeds #garden #Spring #compost\n* Home [[../index.org]]\n"), None,
             f"tamsel: {notes}/projects/garden.org: wrote projects/garden.html, "),
            ("a new note in a new folder", lambda: write(notes / "later" / "new.org", "* New [[../reading.org][r]]\n"), None, None),
            ("a rename", lambda: rename(notes, "later/new.org", "later/renamed.org"), "later/new.html", None),
            ("a removal", lambda: (notes / "projects" / "house" / "roof.org").unlink(), "projects/house/roof.html", None),
            ("an editor's save by rename", lambda: (write(notes / ".index.org.swp", "* Home again\n"), os.replace(notes / ".index.org.swp", notes / "index.org")), None, None),
        ]
        gone = set()
        for step, change, left, said in steps:
            change()
            line = watching.after_save()
            if said:
                assert line.startswith(said) and (line == said or said.endswith(", ")), step
            gone |= {left} - {None}
            built = files(site)
            assert gone <= set(built)
            assert undated({k: v for k, v in built.items() if k not in gone}) == undated(fresh_build(notes, tmp_path / step)), step
    finally:
        status = watching.stop()
    assert status == -signal.SIGINT
    assert not [p for p in site.rglob("*") if ".tamsel-" in p.name and p.name != RECORD]


def random_note(rng, name, names):
    """A note's new text: a title or none, and a few headings with links to notes of the tree
    and to one that is not there, and hashtags old and new, some alike but for their case."""
    lines = [f"#+TITLE: Take {rng.randrange(100)}"] if rng.random() < 0.5 else []
    for _ in range(rng.randint(0, 4)):
        words = rng.choice(["Plan", "See", "Later", "Done"])
        if rng.random() < 0.5:
            other = rng.choice([*names, "gone.org"])
            target = os.path.relpath(other, os.path.dirname(name) or ".")
            words += rng.choice([f" [[file:{target}][there]]", f" [[{target}]]", f" [[./{target}::Seeds][seeds]]"])
        for _ in range(rng.choice([0, 1, 2])):
            words += " #" + rng.choice(["garden", "Garden", "books", "compost", "house", "new"])
        lines.append("*" * rng.choice([1, 1, 2, 3, 4]) + " " + words)
    return "\n".join(lines) + "\n"


@pytest.mark.slow
def test_watch_ends_every_save_of_a_random_history_as_a_fresh_build(notes, tmp_path):
    # The page of each save is written first from the last build's links, which the save
    # itself may change (a tag new to the site, a title others list): what the build after it
    # leaves must be what a fresh build makes, whatever the save. With --delete, as a file
    # copied into the site that no note links to any more stays without it.
    rng = random.Random(11)
    site = tmp_path / "site"
    names = sorted(NOTES)
    watching = Watching(notes, site, "--delete")
    try:
        watching.until_watching()
        before = files(site)
        for step in range(30):
            name = rng.choice(names)
            text = random_note(rng, name, names)
            if rng.random() < 0.3:  # an editor's save: a new file beside it renamed over it
                swap = (notes / name).with_name(f".{Path(name).name}.swp")
                write(swap, text)
                os.replace(swap, notes / name)
            else:
                write(notes / name, text)
            assert watching.after_save() is not None, step
            # As a fresh build, but that a note saved as it was keeps its date.
            after, fresh = files(site), fresh_build(notes, tmp_path / str(step))
            assert undated(after) == undated(fresh), (step, name, text)
            for page in after:
                assert date_of(after[page]) in {date_of(before.get(page, b"")), date_of(fresh[page])}, (step, page)
            before = after
    finally:
        assert watching.stop() == -signal.SIGINT


def test_watch_puts_a_saved_notes_page_in_place_before_it_looks_at_the_tree_again(notes, tmp_path):
    # Whatever the size of the tree, then, the page of the note being worked on is there at
    # once: the walk and the record's read come after it.
    site = tmp_path / "site"
    watching = Watching(notes, site)
    log = tmp_path / "strace.log"
    tracing = None
    try:
        watching.until_watching()
        tracing = subprocess.Popen(["strace", "-f", "-p", str(watching.process.pid), "-o", log, "-e", "trace=openat,rename,renameat,renameat2"],
                                   stderr=subprocess.PIPE, text=True)
        while "attached" not in tracing.stderr.readline():
            pass
        write(notes / "reading.org", NOTES["reading.org"] + "* Saved\n")
        assert watching.after_save().startswith(f"tamsel: {notes}/reading.org: wrote reading.html")
    finally:
        if tracing:
            tracing.terminate()
            tracing.wait(timeout=20)
        status = watching.stop()
    assert status == -signal.SIGINT
    calls = log.read_text().splitlines()
    page = next(n for n, call in enumerate(calls) if re.search(r'rename\w*\(.*"reading\.html"', call))
    walk = next(n for n, call in enumerate(calls) if f'"{notes}"' in call and "O_DIRECTORY" in call)
    record = next(n for n, call in enumerate(calls) if f'"{RECORD}"' in call and "O_RDONLY" in call)
    assert page < walk < record


def test_watch_writes_nothing_first_after_a_build_that_was_refused(notes, tmp_path):
    # A build refused for a clash linked nothing: the save after it waits for its own build,
    # which is refused again, until the clash is gone.
    write(notes / "tags" / "garden.org", "* About gardens\n")
    site = tmp_path / "site"
    watching = Watching(notes, site)
    try:
        watching.until_watching()
        write(notes / "reading.org", NOTES["reading.org"] + "* Saved\n")
        assert watching.after_save() == f"tamsel: {notes}/reading.org: nothing to write\n"
        assert site_pages(site) == []
        (notes / "tags" / "garden.org").unlink()
        assert watching.after_save().startswith(f"tamsel: {notes}/tags/garden.org: wrote ")
        assert undated(files(site)) == undated(fresh_build(notes, tmp_path))
    finally:
        assert watching.stop() == -signal.SIGINT


def test_watch_lets_other_runs_write_into_the_site_between_its_builds(notes, tmp_path):
    site = tmp_path / "site"
    watching = Watching(notes, site)
    try:
        watching.until_watching()
        other = subprocess.run([TAMSEL, notes, "-d", site, *SITE_ARGS], capture_output=True, timeout=20)
        assert other.returncode == 0 and b"another run" not in other.stderr
        write(notes / "reading.org", NOTES["reading.org"] + "* Saved\n")
        assert watching.after_save().startswith(f"tamsel: {notes}/reading.org: wrote reading.html")
        assert undated(files(site)) == undated(fresh_build(notes, tmp_path))
    finally:
        assert watching.stop() == -signal.SIGINT


def test_watch_needs_files_or_folders(notes, tmp_path):
    done = tamsel("-", "-d", tmp_path / "site", "--watch")
    assert (done.returncode, done.stderr) == (2, b"tamsel: error: --watch watches files and folders, not standard input\n")
    assert tamsel(notes, "--watch").returncode == 2


def test_a_tag_page_made_the_users_own_is_kept_and_named(notes, tmp_path):
    site = tmp_path / "site"
    build(notes, site)
    page = write(site / "tags" / "garden.html", "<p>my garden tags</p>")
    done = tamsel(notes, "-d", site, *SITE_ARGS)
    assert done.returncode == 2
    assert f"tamsel: error: {page}: was not written by tamsel; left as it is (--force writes over it)\n".encode() in done.stderr
    assert page.read_text() == "<p>my garden tags</p>"
    # Written over with --force.
    assert tamsel(notes, "-d", site, *SITE_ARGS, "--force").returncode == 0
    assert b"#garden" in page.read_bytes()


def test_a_build_of_part_of_the_tree_keeps_the_links_and_tags_of_the_rest(notes, tmp_path):
    site = tmp_path / "site"
    build(notes, site)
    whole = files(site)
    # One note changed and built alone: the notes of the rest are the record's.
    write(notes / "reading.org", NOTES["reading.org"] + "* Compost #garden [[projects/garden.org][plan]]\n")
    time.sleep(0.02)
    done = tamsel(notes / "reading.org", "-d", site, *SITE_ARGS)
    assert done.returncode == 0, done.stderr
    assert (site / "index.html").read_bytes() == whole["index.html"]  # still the home page
    reading = (site / "reading.html").read_text()
    assert "href='projects/garden.html'" in reading and "href='tags/books.html'" in reading
    tagged = (site / "tags" / "garden.html").read_text()
    assert "Compost #garden plan" in tagged and "Planted #garden" in tagged
    assert '"reading.html">Reading list</a>' in (site / "sitemap.html").read_text()
    # And a build of the whole tree after it is a fresh build's.
    build(notes, site)
    assert undated(files(site)) == undated(fresh_build(notes, tmp_path))
