"""A site of the notes people keep, on the model of an org-roam collection: IDs in property
drawers and id: links, links on lines of text, Org's own tags, private notes and headings
left out, images and papers linked. Its pages link nowhere that is not there, list every
link of every line both ways, and hold no byte of what is left out."""

import os
import re
from pathlib import Path
from urllib.parse import unquote, urlsplit

import html5lib
import pytest

from cli import found, tamsel, write

RECORD = ".tamsel-record"

PNG = b"\x89PNG\r\n\x1a\nfigure"
PDF = b"%PDF-1.4 paper"

NOTES = {
    # A note of a title and body lines only, as half of an org-roam tree is.
    "kd.org": """:PROPERTIES:
:ID:       c84ecd83-0001
:END:
#+title: Knowledge Distillation
#+filetags: :ml:papers:

Based on [[id:0f1e0002][Teachers]] and [[file:other.org][other notes]].
The figure [[./img/fig.png]] and the [[file:papers/hinton.pdf][paper]].
A private aside: [[id:dead0003][the plan]].
""",
    "teach.org": """:PROPERTIES:
:ID: 0f1e0002
:END:
#+title: Teachers
* Method [[id:c84ecd83-0001][distillation]] :core:
:PROPERTIES:
:ID: 0f1e0002-method
:END:
Soft targets, see [[id:c84ecd83-0001][KD]].
** Draft thoughts :noexport:
Only mine: Zanzibar, and [[id:dead0003][the plan]].
* COMMENT Unfinished Quokka section
* Reading #books and #sec-1 of it
* Figure [[img/fig.png][the figure]]
""",
    "other.org": """#+TITLE: Other notes
* Links to [[kd.org][KD]] #ml
* Gone [[gone.org][a note that is not there]]
* Secret plan [[id:dead0003][the plan]]
""",
    # Left out by its file tag: linked from three public notes.
    "plan.org": """:PROPERTIES:
:ID: dead0003
:END:
#+title: Marmalade Heist
#+filetags: :private:
* Meet at the Walrus Gate [[kd.org][KD]] #ml
Links back to [[id:0f1e0002][Teachers]].
""",
    # Left out by its own word.
    "diary.org": """#+TITLE: Porcupine Diary
#+TAMSEL_PUBLISH: no
* Dear diary [[teach.org][teachers]] #books
""",
    # Left out by the settings' pattern.
    "journal/private/year-2026.org": """#+TITLE: Aardvark Journal
* Entry [[../../kd.org][kd]] #ml
""",
    "journal/today.org": """#+TITLE: Today
Read [[../kd.org][KD]] again; the [[../img/fig.png][figure]], [[../.hidden/key.txt][key]],
[[../outside.txt][outside]], [[git:repo.git][repo]] and [[../papers/missing.pdf][missing]].
""",
}


def make_tree(root):
    notes = root / "notes"
    for name, text in NOTES.items():
        write(notes / name, text)
    write(notes / ".tamsel.toml", '[site]\npage = true\nindex = true\nexclude = ["journal/private/**"]\n')
    (notes / "img").mkdir()
    (notes / "img" / "fig.png").write_bytes(PNG)
    (notes / "papers").mkdir()
    (notes / "papers" / "hinton.pdf").write_bytes(PDF)
    write(notes / ".hidden" / "key.txt", "Hidden key Wombat\n")
    write(root / "secret.txt", "Outside Wombat\n")
    (notes / "outside.txt").symlink_to(root / "secret.txt")
    return notes


# What is left out, and must be nowhere in the site: titles, paths and words.
PRIVATE = [b"Marmalade", b"Walrus", b"plan.html", b"Porcupine", b"diary", b"Aardvark", b"year-2026",
           b"Zanzibar", b"Quokka", b"Draft thoughts", b"Wombat"]


@pytest.fixture
def built(tmp_path):
    notes = make_tree(tmp_path)
    site = tmp_path / "site"
    done = tamsel(notes, "-d", site)
    assert done.returncode == 0, done.stderr
    return notes, site


def parse(path):
    return html5lib.parse(path.read_bytes(), namespaceHTMLElements=False)


def pages(site):
    return sorted(str(p.relative_to(site)) for p in site.rglob("*.html"))


def section(page, heading):
    for part in page.findall("body/section"):
        if part.find("h2").text == heading:
            return {unquote(a.get("href")): "".join(a.itertext()) for a in part.iter("a")}
    return {}


def test_no_internal_link_leads_nowhere_but_to_a_note_check_names(built):
    notes, site = built
    dead = set()
    for name in pages(site):
        for a in parse(site / name).iter("a"):
            href = a.get("href")
            parts = urlsplit(href)
            if parts.scheme:
                continue
            if not ((site / name).parent / unquote(parts.path)).is_file():
                dead.add((name, href))
    assert dead == {("other.html", "gone.org")}
    checked = found(tamsel("--check", notes))
    assert any(line.startswith(f"{notes}/other.org:3:") and f"links to the note {notes}/gone.org" in line for line in checked), checked


def test_every_id_link_leads_to_the_page_of_the_note_that_holds_the_id(built):
    _, site = built
    anchors = {"".join(a.itertext()): a.get("href") for a in parse(site / "teach.html").iter("a")}
    assert anchors["distillation"] == "kd.html"
    assert section(parse(site / "kd.html"), "Links") == {
        "teach.html": "Teachers", "other.html": "Other notes", "img/fig.png": "fig.png", "papers/hinton.pdf": "hinton.pdf"}


def test_backlinks_are_the_links_of_every_line_of_the_published_notes(built):
    _, site = built
    linked_from = {name: section(parse(site / name), "Linked from") for name in ("kd.html", "teach.html", "other.html")}
    assert linked_from == {
        "kd.html": {"teach.html": "Teachers", "other.html": "Other notes", "journal/today.html": "Today"},
        "teach.html": {"kd.html": "Knowledge Distillation"},
        "other.html": {"kd.html": "Knowledge Distillation"},
    }
    # A note without headings is a page that leads somewhere, both ways.
    kd = parse(site / "kd.html")
    assert kd.find("body/p").get("class") == "empty"
    assert section(parse(site / "journal" / "today.html"), "Links") == {"../kd.html": "Knowledge Distillation", "../img/fig.png": "fig.png"}


def test_what_is_left_out_leaves_no_byte_in_the_site(built):
    _, site = built
    for path in site.rglob("*"):
        if path.is_file():
            data = path.read_bytes()
            assert [word for word in PRIVATE if word in data] == [], path
    assert not (site / "plan.html").exists() and not (site / "journal" / "private").exists()
    # A link to a note left out shows its description, as text.
    other = (site / "other.html").read_text()
    assert "<li> Secret plan the plan\n</li></ul>" in other
    assert "dead0003" not in other


def test_org_tags_and_hashtags_make_one_tag_page_each(built):
    _, site = built
    tags = sorted(p.name for p in (site / "tags").iterdir())
    # "#sec" of "#sec-1" is no tag; a heading left out gives none.
    assert tags == ["books.html", "core.html", "index.html", "ml.html", "papers.html"]
    ml = parse(site / "tags" / "ml.html")
    listed = {unquote(li.find("a").get("href")): [a.text for a in li.findall("ul/li/a")] for li in ml.find("body/ul")}
    # The note tagged by #+filetags is listed by its title alone; the heading by its words.
    assert listed == {"../kd.html": [], "../other.html": ["Links to KD #ml"]}
    assert '<a href="ml.html">#ml</a> <span class="items">1 note, 1 heading</span>' in (site / "tags" / "index.html").read_text()
    assert "Method distillation" in (site / "tags" / "core.html").read_text()


def test_files_that_notes_link_to_are_copied_and_nothing_else(built):
    notes, site = built
    assert (site / "img" / "fig.png").read_bytes() == PNG
    assert (site / "papers" / "hinton.pdf").read_bytes() == PDF
    copied = sorted(str(p.relative_to(site)) for p in site.rglob("*") if p.is_file() and p.suffix not in (".html",) and p.name != RECORD
                    and p.parts[len(site.parts)] != "search")
    assert copied == ["img/fig.png", "papers/hinton.pdf"]
    assert ("img/fig.png", "the figure") in [(a.get("href"), a.text) for a in parse(site / "teach.html").iter("a")]
    # Changed, it is copied again; unlinked, it stays until --delete.
    (notes / "img" / "fig.png").write_bytes(PNG + b" v2")
    assert tamsel(notes, "-d", site).returncode == 0
    assert (site / "img" / "fig.png").read_bytes() == PNG + b" v2"
    for name in ("kd.org", "teach.org", "journal/today.org"):
        path = notes / name
        path.write_text(path.read_text().replace("fig.png", "other.png"))
    done = tamsel(notes, "-d", site)
    assert f"tamsel: note: {site}/img/fig.png: no note of the site links to it; --delete removes it\n" in done.stderr.decode()
    done = tamsel(notes, "-d", site, "--delete")
    assert f"tamsel: removed {site}/img/fig.png: no note of the site links to it\n" in done.stderr.decode()
    assert not (site / "img").exists()


def test_a_note_made_private_has_its_page_removed_without_delete(built, tmp_path):
    notes, site = built
    assert (site / "journal" / "today.html").exists()
    today = notes / "journal" / "today.org"
    today.write_text("#+filetags: :private:\n" + today.read_text())
    done = tamsel(notes, "-d", site)
    assert done.returncode == 0
    assert f"tamsel: removed {site}/journal/today.html: its note is left out of the site\n" in done.stderr.decode()
    assert not (site / "journal").exists()
    assert "journal/today.html" not in (site / "kd.html").read_text()
    fresh = tmp_path / "fresh"
    assert tamsel(notes, "-d", fresh).returncode == 0
    for name in pages(fresh):
        mine, theirs = (site / name).read_bytes(), (fresh / name).read_bytes()
        assert mine.replace(b"<title>site</title>", b"").replace(b"<h1>site</h1>", b"") == \
            theirs.replace(b"<title>fresh</title>", b"").replace(b"<h1>fresh</h1>", b""), name


def test_check_names_ids_files_and_schemes_that_lead_nowhere(tmp_path):
    notes = make_tree(tmp_path)
    write(notes / "z-copy.org", ":PROPERTIES:\n:ID: 0f1e0002\n:END:\nA note of an ID held before, linking [[id:nowhere][x]].\n")
    checked = found(tamsel("--check", notes))
    assert f"{notes}/z-copy.org:2:6: warning: the ID 0f1e0002 is held by {notes}/teach.org:2 too [W303]" in checked
    assert f"{notes}/z-copy.org:4:38: warning: links to the ID nowhere, which no note of the tree holds [W302]" in checked
    assert any("journal/today.org:3:" in line and "links by git:" in line for line in checked)
    assert any("journal/today.org:3:" in line and f"links to the file {notes}/papers/missing.pdf" in line for line in checked)


def test_watch_writes_nothing_of_a_note_that_a_save_leaves_out(tmp_path):
    import signal

    from test_site_links import Watching

    notes = make_tree(tmp_path)
    site = tmp_path / "site"
    watching = Watching(notes, site)
    try:
        watching.until_watching()
        today = notes / "journal" / "today.org"
        today.write_text("#+TITLE: Today Okapi\n#+filetags: :private:\nRead [[../kd.org][KD]].\n")
        line = watching.after_save()
    finally:
        assert watching.stop() == -signal.SIGINT
    # Its page goes, and the pages that listed it are written again; it is written nowhere.
    assert line.startswith(f"tamsel: {today}: wrote ")
    wrote, removed = line.rstrip("\n").split(": wrote ", 1)[1].split("; removed ")
    assert "journal/today.html" not in wrote and removed == "journal/today.html"
    assert not any(b"Okapi" in path.read_bytes() for path in site.rglob("*") if path.is_file())


def test_the_settings_name_what_is_left_out_and_the_largest_file_copied(tmp_path):
    notes = make_tree(tmp_path)
    write(notes / ".tamsel.toml", f'[site]\npage = true\nexclude-tags = ["core"]\nattachment-max = {len(PDF)}\n')
    (notes / "img" / "fig.png").write_bytes(PNG * 2)
    site = tmp_path / "site"
    assert tamsel(notes, "-d", site).returncode == 0
    # Tags of its own: a private note is published, the headings tagged "core" are not; and
    # a file over the largest keeps its link's address.
    assert (site / "plan.html").exists() and (site / "journal" / "private" / "year-2026.html").exists()
    assert "Method" not in (site / "teach.html").read_text()
    assert not (site / "tags" / "core.html").exists()
    assert (site / "papers" / "hinton.pdf").exists() and not (site / "img" / "fig.png").exists()
    assert "<a href='img%2Ffig.png'>the figure</a>" in (site / "teach.html").read_text()
    # A change of the tags that leave headings out converts every note again.
    write(notes / ".tamsel.toml", '[site]\npage = true\nexclude-tags = []\n')
    done = tamsel(notes, "-d", site)
    assert "converting everything: the options or the build of tamsel differ" in done.stderr.decode()
    assert "Method" in (site / "teach.html").read_text() and "Draft thoughts" in (site / "teach.html").read_text()
