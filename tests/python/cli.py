"""The command line as the tests run it: the tamsel installed beside this Python, or the one
that $TAMSEL names (a build with sanitizers, say)."""

import collections
import datetime
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
from pathlib import Path

TAMSEL = Path(os.environ.get("TAMSEL") or Path(sys.executable).with_name("tamsel"))
# A build with a sanitizer reserves far more address space than it uses, so it cannot run
# under a limit of it.
SANITIZED = any(marker in TAMSEL.read_bytes() for marker in (b"__asan_init", b"__tsan_init"))
NOBODY = 65534  # the user the tests run tamsel as where root would be let through
# What --check says the grammar wanted after a heading's text.
HEADING_TEXT = "heading text (letters, digits, spaces and : ' \" , / . - ( ) & = % ? _ +)"
EVERYTHING = f"end of line, a [[link]], a #hashtag or {HEADING_TEXT}"


# A line of what --check found, and the summary that ends them.
FINDING = re.compile(r"(?P<name>.*):(?P<line>\d+):(?P<column>\d+): (?P<reason>.*) \[(?P<code>[EW]\d{3})\]")
SUMMARY = re.compile(r"(?P<total>\d+) findings? \((?P<codes>[^)]*)\) in (?P<found>\d+) of (?P<files>\d+) files?")


def found(done, files=None):
    """The lines of what --check found in the run `done`, each checked to be a finding,
    without the summary that ends them, which is checked against them: their number, the
    count of each code, the files they are in, and `files` checked in all where given."""
    lines = done.stderr.decode(errors="surrogateescape").splitlines()
    findings = [line for line in lines if FINDING.fullmatch(line)]
    if not findings:
        assert not any(SUMMARY.fullmatch(line) for line in lines), lines
        return lines
    summary = SUMMARY.fullmatch(lines[-1])
    assert summary, lines
    codes = collections.Counter(FINDING.fullmatch(line)["code"] for line in findings)
    assert int(summary["total"]) == len(findings)
    assert summary["codes"] == ", ".join(f"{code} \u00d7{n}" for code, n in sorted(codes.items()))
    assert int(summary["found"]) == len({FINDING.fullmatch(line)["name"] for line in findings})
    if files is not None:
        assert int(summary["files"]) == files
    return lines[:-1]


# What a site's first build with an index says where it is given no base URL; test_site_feeds.py
# holds it, and the other tests leave it out of what they compare.
NO_FEED_NOTE = (b"tamsel: note: no feed.xml or sitemap.xml, which need the address the site is served "
                b"from: give it with --base-url URL or base-url in [site]\n")


def tamsel(*args, stdin=b"", **kwargs):
    """Runs tamsel with `args` and `stdin` as its standard input; captures its output, but
    for the line NO_FEED_NOTE."""
    kwargs.setdefault("capture_output", True)
    kwargs.setdefault("timeout", 120)
    done = subprocess.run([str(TAMSEL), *map(str, args)], input=stdin, **kwargs)
    if isinstance(done.stderr, bytes):
        done.stderr = done.stderr.replace(NO_FEED_NOTE, b"")
    return done


# What a page in a site holds beside what the same page written alone holds: the mark that
# tamsel wrote it, after the line that names the character set.
GENERATOR_MARK = b'<meta name="generator" content="tamsel">\n'


SITE_STYLESHEET = (Path(__file__).resolve().parents[2] / "tools" / "convert" / "site.css").read_bytes()


def date_line(note):
    """What a site's page says below its outline of when `note` (which has no #+DATE)
    changed, on a first build: its modification time, in UTC."""
    when = datetime.datetime.fromtimestamp(int(note.stat().st_mtime), datetime.timezone.utc)
    return f'<p class="date">Changed <time datetime="{when:%Y-%m-%dT%H:%M:%SZ}">{when:%Y-%m-%d}</time></p>\n'.encode()


def search_form(action):
    """The box of a page's header that sends a query to the search's page, `action`."""
    return (f'<form class="search" action="{action}" role="search"><input type="search" name="q" '
            'placeholder="Search" aria-label="Search the notes"></form>').encode()


def shard_of(word):
    """The file of a site's search data that holds the folded `word`."""
    return f"search/w/{word[:3].encode().hex()}.js"


# A site page's date line, which only a build that knew the notes before can keep.
DATE = re.compile(rb'<p class="date">[^<]*<time datetime="[^"]*">[^<]*</time></p>\n')


def undated(files):
    """The files (by name) of a site, their pages' dates left out."""
    return {name: DATE.sub(b"", data) for name, data in files.items()}


def date_of(page):
    found = DATE.search(page)
    return found and found.group()


def site_page(page, header=b"", note=None):
    """`page`, as written alone, as a site holds it where nothing of the site is on it but
    its `header` (no link of it leads into the site, no page links to it): marked as
    tamsel's, its built-in stylesheet with the site's rules, and below its outline the date
    its `note` changed."""
    charset = b'<meta charset="utf-8">\n'
    assert page.count(charset) == 1
    page = page.replace(charset, charset + GENERATOR_MARK).replace(b"<body>\n", b"<body>\n" + header)
    if note is not None:
        page = page.replace(b"</body>\n", date_line(note) + b"</body>\n")
    if b"</style>" in page:
        assert page.count(b"</style>") == 1
        page = page.replace(b"</style>", SITE_STYLESHEET + b"</style>")
    return page


def write(path, data):
    """Writes `data` (text as UTF-8, or bytes) to `path`, making its folders."""
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_bytes(data.encode() if isinstance(data, str) else data)
    return path


def age(folder):
    """Makes every note below `folder` older than a tick of the filesystem's clock: a note
    modified, or whose status changed (utime changes it), within the tick a run read it in
    is read again by the next run, which the tests of sites count on not happening. A tick
    is at most 10 ms on Linux."""
    past = time.time() - 10
    for path in folder.rglob("*.org"):
        os.utime(path, (past, past))
    time.sleep(0.02)
    return folder


def tamsel_as_nobody(*args, cwd=None):
    """Runs tamsel as the user nobody, who may not enter root's home, where the build may lie:
    a copy of the program in a folder everyone may enter runs, in the folder `cwd`."""
    with tempfile.TemporaryDirectory(dir="/tmp") as folder:
        os.chmod(folder, 0o755)
        program = Path(folder) / "tamsel"
        shutil.copy2(TAMSEL, program)
        return subprocess.run([str(program), *map(str, args)], capture_output=True, timeout=60, cwd=cwd,
                              preexec_fn=lambda: (os.setgid(NOBODY), os.setuid(NOBODY)))
