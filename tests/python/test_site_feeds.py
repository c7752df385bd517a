"""How a site is found and followed: the date on each page, the index newest first, the
Atom feed read by a feed reader, and the sitemap held to the sitemaps.org protocol, all
under the site's base URL, and each kept as it is where nothing it shows changed."""

import datetime
import os
import re
import time
import xml.etree.ElementTree as ET
from urllib.parse import unquote, urlsplit

import feedparser
import pytest

from cli import NO_FEED_NOTE, TAMSEL, age, write
import subprocess

BASE = "https://example.org/my%20notes/"
SITEMAP = "{http://www.sitemaps.org/schemas/sitemap/0.9}"
DATE = re.compile(r'<p class="date">(Dated|Changed) <time datetime="([^"]+)">([^<]+)</time></p>')

NOTES = {
    "dated.org": "#+TITLE: Dated & <kept>\n#+DATE: <2024-01-05 Fri 10:30>\n* First heading\n* Second #tag\n",
    "plain.org": "* One heading\n",
    "sub/deep note.org": "#+title: Deep\n#+date: 2023-12-31\n* Down here\n",
    "private.org": "#+filetags: :private:\n#+TITLE: Secret diary\n* Nobody reads this\n",
}


def run(*args):
    """tamsel with `args`, its status and its standard error whole."""
    done = subprocess.run([str(TAMSEL), *map(str, args)], capture_output=True, timeout=120)
    return done.returncode, done.stderr


@pytest.fixture
def notes(tmp_path):
    folder = tmp_path / "notes"
    for name, text in NOTES.items():
        write(folder / name, text)
    return age(folder)


def build(notes, site, *more):
    status, said = run(notes, "-d", site, "--page", "--index", "--base-url", BASE, *more)
    assert (status, said) == (0, b"")


def stamps(folder):
    return {str(p.relative_to(folder)): (p.stat().st_ino, p.stat().st_mtime_ns) for p in folder.rglob("*") if p.is_file()}


def utc(seconds):
    return datetime.datetime.fromtimestamp(int(seconds), datetime.timezone.utc).strftime("%Y-%m-%dT%H:%M:%SZ")


def shown_date(page):
    found = DATE.search(page.read_text())
    return found and found.groups()


def test_each_page_says_its_notes_date_or_when_its_lines_changed(notes, tmp_path):
    site = tmp_path / "site"
    build(notes, site)
    assert shown_date(site / "dated.html") == ("Dated", "2024-01-05T10:30:00Z", "2024-01-05")
    assert shown_date(site / "sub" / "deep note.html") == ("Dated", "2023-12-31T00:00:00Z", "2023-12-31")
    mtime = (notes / "plain.org").stat().st_mtime
    assert shown_date(site / "plain.html") == ("Changed", utc(mtime), utc(mtime)[:10])
    # Touched, or saved as it was, a note keeps the date its lines last changed, and its page
    # is not written again; a change of its lines dates it anew.
    before = stamps(site)
    os.utime(notes / "plain.org")
    time.sleep(0.02)
    build(notes, site)
    after = stamps(site)
    assert after.pop(".tamsel-record") != before.pop(".tamsel-record")  # the note's new stamp
    assert after == before
    write(notes / "plain.org", "* One heading, changed\n")
    past = time.time() - 5
    os.utime(notes / "plain.org", (past, past))
    build(notes, site)
    assert shown_date(site / "plain.html")[1] == utc(past)
    # A change only within what is left out of the page is no change of the site's.
    write(notes / "plain.org", "* One heading, changed\n** Mine :noexport:\nhidden\n")
    build(notes, site)
    assert shown_date(site / "plain.html")[1] == utc(past)


@pytest.mark.parametrize("date, shown", [
    ("2024-01-05", "2024-01-05T00:00:00Z"),
    ("[2024-02-29 Thu 23:59]", "2024-02-29T23:59:00Z"),
    ("<2024-03-01 Fri 08:05:09>", "2024-03-01T08:05:09Z"),
    ("2024-01-05T10:30:00Z", "2024-01-05T10:30:00Z"),
    ("<2024-01-05 ven. 10:30>", "2024-01-05T10:30:00Z"),
    ("2023-02-29", None),  # no such day: the file's time
    ("yesterday", None),
    ("1969-12-31", None),
])
def test_a_date_is_read_as_org_writes_it(tmp_path, date, shown):
    note = write(tmp_path / "notes" / "n.org", f"#+DATE: {date}\n* h\n")
    age(tmp_path / "notes")
    site = tmp_path / "site"
    build(tmp_path / "notes", site)
    expected = ("Dated", shown) if shown else ("Changed", utc(note.stat().st_mtime))
    assert shown_date(site / "n.html")[:2] == expected


def test_the_feed_lists_the_newest_notes_as_a_feed_reader_reads_them(notes, tmp_path):
    site = tmp_path / "site"
    build(notes, site)
    text = (site / "feed.xml").read_bytes()
    assert text.startswith(b'<?xml version="1.0" encoding="utf-8"?>\n<!-- written by tamsel -->\n')
    feed = feedparser.parse(text)
    assert not feed.bozo, feed.bozo_exception
    assert feed.version == "atom10"
    assert feed.feed.title == "site"
    assert feed.feed.link == BASE + "index.html"
    # Newest first, the left-out note nowhere; the notes' own dates win over their files'.
    titles = [entry.title for entry in feed.entries]
    assert titles == ["plain", "Dated & <kept>", "Deep"]
    assert [entry.link for entry in feed.entries] == [BASE + "plain.html", BASE + "dated.html", BASE + "sub/deep%20note.html"]
    dated = feed.entries[1]
    assert dated.updated == "2024-01-05T10:30:00Z"
    assert dated.summary == "First heading \u00b7 Second #tag"
    assert b"Secret" not in text and b"Nobody" not in text
    assert feed.feed.updated == feed.entries[0].updated


def test_the_feed_holds_the_fifty_newest_and_follows_their_dates(tmp_path):
    folder = tmp_path / "notes"
    for n in range(60):
        write(folder / f"n{n:02d}.org", f"#+DATE: 2024-01-01 {n // 60:02d}:{n % 60:02d}\n* heading {n}\n")
    age(folder)
    site = tmp_path / "site"
    build(folder, site)
    feed = feedparser.parse((site / "feed.xml").read_bytes())
    assert [entry.title for entry in feed.entries] == [f"n{n:02d}" for n in range(59, 9, -1)]
    # A note dated anew comes first; the feed is written again, and only it and its page.
    before = stamps(site)
    write(folder / "n00.org", "#+DATE: 2025-06-01\n* heading 0\n")
    age(folder)
    build(folder, site)
    assert feedparser.parse((site / "feed.xml").read_bytes()).entries[0].title == "n00"
    changed = {name for name, stamp in stamps(site).items() if before.get(name) != stamp}
    assert changed == {"feed.xml", "n00.html", "index.html", "sitemap.xml", ".tamsel-record"}


def check_sitemap(site, text):
    """Holds `text` to the sitemaps.org protocol: a urlset of at most 50,000 url elements of
    at most 50 MB, each with one loc, absolute, under the base URL, of at most 2,048
    characters, and at most one lastmod, a W3C date; or an index of such files. Returns the
    pages listed, by their names below `site`, with their lastmods."""
    assert len(text) <= 50 * 2**20
    root = ET.fromstring(text)
    listed = {}
    if root.tag == SITEMAP + "sitemapindex":
        for sitemap in root:
            assert sitemap.tag == SITEMAP + "sitemap"
            (loc,) = sitemap.findall(SITEMAP + "loc")
            assert loc.text.startswith(BASE)
            listed |= check_sitemap(site, (site / loc.text[len(BASE):]).read_bytes())
        return listed
    assert root.tag == SITEMAP + "urlset" and len(root) <= 50_000
    for url in root:
        assert url.tag == SITEMAP + "url"
        assert {child.tag for child in url} <= {SITEMAP + "loc", SITEMAP + "lastmod"}
        (loc,) = url.findall(SITEMAP + "loc")
        assert len(loc.text) <= 2048 and loc.text.startswith(BASE) and urlsplit(loc.text).scheme == "https"
        lastmods = url.findall(SITEMAP + "lastmod")
        assert len(lastmods) <= 1
        if lastmods:
            datetime.date.fromisoformat(lastmods[0].text)
        name = unquote(loc.text[len(BASE):])
        assert name not in listed
        listed[name] = lastmods[0].text if lastmods else None
    return listed


def test_the_sitemap_lists_every_page_under_the_base_url(notes, tmp_path):
    site = tmp_path / "site"
    build(notes, site)
    listed = check_sitemap(site, (site / "sitemap.xml").read_bytes())
    pages = {str(p.relative_to(site)) for p in site.rglob("*.html")}
    assert set(listed) == pages
    assert listed["dated.html"] == "2024-01-05"
    assert listed["index.html"] is None


@pytest.mark.slow
def test_a_sitemap_of_more_than_fifty_thousand_pages_is_an_index_of_files(tmp_path):
    folder = tmp_path / "notes"
    for n in range(50_010):
        if n % 1000 == 0:
            (folder / f"{n // 1000:02d}").mkdir(parents=True)
        (folder / f"{n // 1000:02d}" / f"{n}.org").write_text("* h\n")
    age(folder)
    site = tmp_path / "site"
    build(folder, site)
    root = ET.fromstring((site / "sitemap.xml").read_bytes())
    assert root.tag == SITEMAP + "sitemapindex" and len(root) == 2
    listed = check_sitemap(site, (site / "sitemap.xml").read_bytes())
    assert len(listed) == len(list(site.rglob("*.html")))
    # Nothing changed: nothing written.
    before = stamps(site)
    build(folder, site)
    assert stamps(site) == before


def test_without_a_base_url_there_is_no_feed_and_the_first_build_says_why(notes, tmp_path):
    site = tmp_path / "site"
    assert run(notes, "-d", site, "--page", "--index") == (0, NO_FEED_NOTE)
    assert not (site / "feed.xml").exists() and not (site / "sitemap.xml").exists()
    assert run(notes, "-d", site, "--page", "--index") == (0, b"")
    # Given, then taken away: the feed and the sitemap come, and go as pages of the site's own.
    build(notes, site)
    assert (site / "feed.xml").exists() and (site / "sitemap.xml").exists()
    assert run(notes, "-d", site, "--page", "--index") == (
        0, f"tamsel: removed {site}/feed.xml: no page of the site is there now\n"
           f"tamsel: removed {site}/sitemap.xml: no page of the site is there now\n".encode())
    # The base URL from the settings, as the other options of the site.
    write(notes / ".tamsel.toml", '[site]\npage = true\nindex = true\nbase-url = "https://example.org/my%20notes"\n')
    assert run(notes, "-d", site) == (0, b"")
    assert feedparser.parse((site / "feed.xml").read_bytes()).entries[0].link.startswith(BASE)


@pytest.mark.parametrize("url", ["example.org", "ftp://example.org/", "https://", "https:///path", "https://ex ample.org/",
                                 "https://example.org/?q=1", "https://example.org/#top", "https://exämple.org/", 'https://e.org/"x'])
def test_a_base_url_that_is_no_absolute_address_is_refused(notes, tmp_path, url):
    status, said = run(notes, "-d", tmp_path / "site", "--page", "--base-url", url)
    assert status == 2 and said.startswith(b"tamsel: error: --base-url (or base-url in [site]) is an absolute http or https address")
    assert not (tmp_path / "site").exists()


def test_a_file_of_the_users_where_the_feed_goes_is_kept(notes, tmp_path):
    site = tmp_path / "site"
    mine = write(site / "feed.xml", "<rss>my own feed</rss>\n")
    status, said = run(notes, "-d", site, "--page", "--index", "--base-url", BASE)
    assert status == 2 and b"feed.xml: was not written by tamsel" in said
    assert mine.read_text() == "<rss>my own feed</rss>\n"


def search_files(site):
    return {str(p.relative_to(site)): p.read_bytes() for p in (site / "search").rglob("*.js")}


def test_the_search_data_is_kept_as_a_fresh_build_makes_it_and_holds_nothing_left_out(notes, tmp_path):
    site = tmp_path / "site"
    build(notes, site)
    made = search_files(site)
    assert all(data.startswith(b"// written by tamsel\n") for data in made.values())
    assert not any(b"secret" in data.lower() or b"diary" in data or b"nobody" in data.lower() for data in made.values())
    assert b'"dated"' in made["search/w/646174.js"] and b'"deep"' in made["search/w/646565.js"]
    # A file of the data gone, or changed by hand, is made again; the others are left as they are.
    (site / "search" / "w" / "646174.js").unlink()
    write(site / "search" / "n" / "0.js", "// written by tamsel\nbroken")
    before = stamps(site)
    build(notes, site)
    assert search_files(site) == made
    changed = {name for name, stamp in stamps(site).items() if before.get(name) != stamp}
    assert changed == {"search/w/646174.js", "search/n/0.js", ".tamsel-record"}
    # A word gone from every note takes its shard with it, unsaid; a lost record does not
    # block a rebuild of the data.
    write(notes / "sub" / "deep note.org", "#+title: Down\n#+date: 2023-12-31\n* Down here\n")
    age(notes)
    build(notes, site)
    assert not (site / "search" / "w" / "646565.js").exists()
    (site / ".tamsel-record").unlink()
    build(notes, site)
    fresh = tmp_path / "fresh"
    build(notes, fresh)
    assert search_files(site) == search_files(fresh)


def redirect_of(page):
    """Where the redirect `page` leads, by its refresh and its link, which agree."""
    text = page.read_text()
    refresh = re.search(r'<meta http-equiv="refresh" content="0; url=([^"]+)">', text).group(1)
    assert f'<a href="{refresh}">' in text and '<meta name="generator" content="tamsel">' in text
    return refresh


@pytest.mark.parametrize("how", ["moved", "copied and removed"])
def test_a_renamed_notes_old_page_leads_to_its_new_one(notes, tmp_path, how):
    site = tmp_path / "site"
    build(notes, site)
    old, new = notes / "plain.org", notes / "sub" / "renamed.org"
    if how == "moved":
        old.rename(new)
    else:
        new.write_bytes(old.read_bytes())
        old.unlink()
    age(notes)
    build(notes, site, "--delete")
    assert redirect_of(site / "plain.html") == "sub/renamed.html"
    assert (site / "sub" / "renamed.html").exists()
    # Only the new page is a note's: the index, the search, the feed and the sitemap list it.
    assert "plain.html" not in (site / "index.html").read_text()
    assert "plain.html" not in (site / "sitemap.xml").read_text()
    assert "sub/renamed.html" in (site / "sitemap.xml").read_text()
    # Nothing changed: nothing written; and a fresh build of the notes has no redirect.
    before = stamps(site)
    build(notes, site, "--delete")
    assert stamps(site) == before


def test_redirects_follow_their_note_and_go_with_it(notes, tmp_path):
    site = tmp_path / "site"
    build(notes, site)
    (notes / "plain.org").rename(notes / "second.org")
    build(notes, site, "--delete")
    (notes / "second.org").rename(notes / "third.org")
    build(notes, site, "--delete")
    # Renamed twice, both old pages lead to the newest.
    assert redirect_of(site / "plain.html") == "third.html"
    assert redirect_of(site / "second.html") == "third.html"
    # A note written where a redirect is takes its place.
    write(notes / "second.org", "* A new note of that name\n")
    age(notes)
    build(notes, site)
    assert "A new note of that name" in (site / "second.html").read_text()
    assert redirect_of(site / "plain.html") == "third.html"
    # --delete-redirects removes them; and a note gone takes its redirects with it.
    (notes / "third.org").rename(notes / "fourth.org")
    build(notes, site, "--delete")
    assert redirect_of(site / "third.html") == "fourth.html"
    (notes / "fourth.org").unlink()
    status, said = run(notes, "-d", site, "--page", "--index", "--base-url", BASE, "--delete")
    assert status == 0 and not (site / "plain.html").exists() and not (site / "third.html").exists()
    (notes / "dated.org").rename(notes / "dated again.org")
    build(notes, site, "--delete")
    assert redirect_of(site / "dated.html") == "dated%20again.html"
    status, said = run(notes, "-d", site, "--page", "--index", "--base-url", BASE, "--delete-redirects")
    assert status == 0 and not (site / "dated.html").exists()
