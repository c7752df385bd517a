"""The command-line converter, run as a user runs it: as a separate process."""

import os
import stat
import subprocess
from pathlib import Path

import pytest

from cli import EVERYTHING, HEADING_TEXT, TAMSEL, found, tamsel, write
from tamselpython import parse_string

ROOT = Path(__file__).resolve().parents[2]
EXAMPLE = ROOT / "examples" / "notes.org"


TEXTS = [
    "",
    "plain text only\n",
    "* A\r\n** B [[x y][z]]\r\n*** C #t\n**** D\n* bad!\n",
    EXAMPLE.read_text(encoding="utf-8"),
]


@pytest.mark.parametrize("text", TEXTS)
def test_output_is_what_parse_string_returns(tmp_path, text):
    source = tmp_path / "in.org"
    source.write_bytes(text.encode("utf-8"))
    expected = parse_string(text).encode("utf-8")
    for done in (tamsel(source), tamsel(stdin=text.encode()), tamsel("-", stdin=text.encode())):
        assert (done.returncode, done.stdout, done.stderr) == (0, expected, b"")


def test_output_file_is_written_whole(tmp_path):
    out = tmp_path / "out.html"
    done = tamsel(EXAMPLE, "-o", out)
    assert done.returncode == 0 and done.stdout == b""
    assert out.read_bytes() == parse_string(EXAMPLE.read_text(encoding="utf-8")).encode()
    assert stat.S_IMODE(out.stat().st_mode) == 0o666 & ~current_umask()
    assert sorted(p.name for p in tmp_path.iterdir()) == ["out.html"]


def current_umask():
    mask = os.umask(0)
    os.umask(mask)
    return mask


@pytest.mark.parametrize(
    "make_input",
    [
        lambda d: d / "missing.org",
        lambda d: d,
        lambda d: write(d / "latin1.org", b"* caf\xe9\n"),
    ],
    ids=["missing", "directory", "not-utf8"],
)
def test_failed_run_leaves_existing_output_untouched(tmp_path, make_input):
    out = tmp_path / "out.html"
    out.write_text("precious")
    done = tamsel(make_input(tmp_path), "-o", out)
    assert done.returncode == 2
    assert out.read_text() == "precious"
    assert sorted(p.name for p in tmp_path.iterdir() if p.name.startswith(".out.html")) == []


@pytest.mark.parametrize(
    "args, message",
    [
        (["{tmp}/missing.org"], "tamsel: error: {tmp}/missing.org: cannot open: No such file or directory\n"),
        (["{tmp}"], "tamsel: error: several inputs, or a folder, are converted with -d/--output-dir DIR\n"),
        (["{tmp}/bad.org"], "tamsel: error: {tmp}/bad.org:2:3: not valid UTF-8 (byte 7 of the file)\n"),
        (["{tmp}/surrogate.org"], "tamsel: error: {tmp}/surrogate.org:1:3: not valid UTF-8 (byte 2 of the file)\n"),
        (["{tmp}/bom-bad.org"], "tamsel: error: {tmp}/bom-bad.org:2:1: not valid UTF-8 (byte 8 of the file)\n"),
        (["{tmp}/ok.org", "-o", "{tmp}/no/such/dir/out.html"],
         "tamsel: error: {tmp}/no/such/dir/out.html: cannot write: No such file or directory\n"),
    ],
)
def test_errors_name_the_file_and_exit_2(tmp_path, args, message):
    write(tmp_path / "bad.org", b"* ok\n* \xff\n")
    write(tmp_path / "surrogate.org", b"* \xed\xa0\x80\n")
    write(tmp_path / "bom-bad.org", b"\xef\xbb\xbf* \xc3\xa9\n\xc3(\n")
    write(tmp_path / "ok.org", b"* ok\n")
    done = tamsel(*(a.format(tmp=tmp_path) for a in args))
    assert (done.returncode, done.stdout) == (2, b"")
    assert done.stderr.decode() == message.format(tmp=tmp_path)


def test_full_device_as_output_is_an_error_and_stays_a_device():
    done = tamsel(EXAMPLE, "-o", "/dev/full")
    assert done.returncode == 2
    assert done.stderr == b"tamsel: error: /dev/full: cannot write: No space left on device\n"
    assert stat.S_ISCHR(os.stat("/dev/full").st_mode)
    assert not [name for name in os.listdir("/dev") if name.startswith(".full.")]


def test_full_disk_is_an_error():
    with open("/dev/full", "wb") as full:
        done = subprocess.run([str(TAMSEL), str(EXAMPLE)], stdout=full, stderr=subprocess.PIPE, timeout=60)
    assert done.returncode == 2
    assert done.stderr == b"tamsel: error: <stdout>: cannot write: No space left on device\n"


def test_page_wraps_the_fragment(tmp_path):
    source = write(tmp_path / "my notes.org", b"* A\n")
    page = tamsel(source, "--page").stdout.decode()
    stylesheet = (ROOT / "tools" / "convert" / "page.css").read_text()
    assert page.startswith('<!DOCTYPE html>\n<html>\n<head>\n<meta charset="utf-8">\n')
    assert "<title>my notes</title>\n<style>\n" + stylesheet + "</style>\n</head>\n" in page
    assert page.endswith("<body>\n<h1>my notes</h1>\n<ul><li> A\n</li></ul>\n</body>\n</html>\n")
    titled = tamsel(source, "--page", "--title", "<Q&A> \"it's\" {fragment}").stdout.decode()
    escaped = "&lt;Q&amp;A&gt; &quot;it&#39;s&quot; {fragment}"
    assert f"<title>{escaped}</title>" in titled and f"<body>\n<h1>{escaped}</h1>\n<ul>" in titled


@pytest.mark.parametrize(
    "text, title, html",
    [
        ("#+TITLE: Reading <notes>\n* A\n", "Reading &lt;notes&gt;", "<html>"),
        ("  #+title:   Plans  \n#+Title: for May\n#+LANGUAGE: de\n* A\n", "Plans for May", '<html lang="de">'),
        ("\ufeff#+TITLE: With a mark\n", "With a mark", "<html>"),
        ("#+TITLE:\n* A\n", "n", "<html>"),
        ("* A\n#+TITLE: After the first heading\n", "n", "<html>"),
        ("#+LANGUAGE: en-GB\"><script>\n* A\n", "n", '<html lang="en-GB&quot;&gt;&lt;script&gt;">'),
    ],
    ids=["title", "keywords-in-any-case", "byte-order-mark", "empty-title", "late-title", "escaped-language"],
)
def test_page_takes_title_and_language_from_the_outline(tmp_path, text, title, html):
    source = write(tmp_path / "n.org", text.encode())
    page = tamsel(source, "--page").stdout.decode()
    assert f"\n{html}\n<head>" in page and f"<title>{title}</title>" in page
    assert f"<body>\n<h1>{title}</h1>\n<ul>" in page
    assert "<title>Given</title>" in tamsel(source, "--page", "--title", "Given").stdout.decode()
    assert page.endswith(parse_string(text.lstrip("\ufeff")) + "\n</body>\n</html>\n")


def test_page_title_from_a_file_name_that_is_not_utf8(tmp_path):
    source = write(Path(os.fsdecode(bytes(tmp_path) + b"/caf\xe9 notes.org")), b"* A\n")
    page = tamsel(source, "--page").stdout
    assert "<title>caf\ufffd notes</title>".encode() in page
    page.decode("utf-8")


def test_page_links_a_stylesheet_of_the_users_choice_instead(tmp_path):
    source = write(tmp_path / "n.org", b"* A\n")
    page = tamsel(source, "--page", "--css", "/s/site.css?v=1&x='2'").stdout.decode()
    assert '<link rel="stylesheet" href="/s/site.css?v=1&amp;x=&#39;2&#39;">\n</head>' in page
    assert "<style>" not in page
    assert page.endswith("<body>\n<h1>n</h1>\n<ul><li> A\n</li></ul>\n</body>\n</html>\n")
    assert tamsel(source, "--css", "x.css").returncode == 2


CHECK_FIXTURE = (
    "* fine\n"
    "**** level four\n"
    "***** five stars\n"
    "** stop!\n"
    "* caf\u00e9\n"
    "* a\tb\n"
    "* end\r\r\n"
    "*\n"
    "* a # b\n"
    "not a heading!\n"
    "*** [[broken]\n"
)


def test_check_says_why_each_heading_is_skipped(tmp_path):
    source = write(tmp_path / "n.org", CHECK_FIXTURE.encode())
    done = tamsel("--check", source)
    assert done.stdout == b""
    assert found(done, files=1) == [
        f"{source}:2:1: not listed: only levels one to three become items [E102]",
        f"{source}:3:5: five or more stars make no heading [E103]",
        f"{source}:4:8: unexpected '!'; expected {EVERYTHING} [E101]",
        f"{source}:5:6: unexpected '\u00e9' (U+00E9); expected {EVERYTHING} [E101]",
        f"{source}:6:4: unexpected tab (U+0009); expected {EVERYTHING} [E101]",
        f"{source}:7:6: unexpected carriage return (U+000D); expected {EVERYTHING} [E101]",
        f"{source}:8:2: unexpected end of line; expected a [[link]], a #hashtag or {HEADING_TEXT} [E104]",
        f"{source}:9:6: unexpected ' '; expected a letter or digit after '#' [E101]",
        f"{source}:11:5: unexpected '['; expected {EVERYTHING} [E101]",
    ]
    assert done.returncode == 1


NO_SPACE = "warning: no space after the stars: Org reads this line as text, not as a heading [W201]"


def test_check_warns_of_items_whose_stars_no_space_follows():
    text = b"*Note* this matters\n** fine\n***[[x]]\n**** four\n* a\n"
    done = tamsel("--check", stdin=text)
    assert found(done) == [
        f"<stdin>:1:2: {NO_SPACE}",
        f"<stdin>:3:4: {NO_SPACE}",
        "<stdin>:4:1: not listed: only levels one to three become items [E102]",
    ]
    assert done.returncode == 1
    warned_only = b"*Note* this matters\n"
    assert (tamsel("--check", stdin=warned_only).returncode, tamsel("--check", "--strict", stdin=warned_only).returncode) == (0, 1)
    assert tamsel("--strict", stdin=warned_only).returncode == 2


def test_check_is_quiet_and_succeeds_on_a_clean_outline():
    done = tamsel("--check", stdin=b"* a\n** b [[c]]\ntext!\n")
    assert (done.returncode, done.stdout, done.stderr) == (0, b"", b"")


def test_check_reads_standard_input_by_name():
    done = tamsel("--check", stdin=b"* x!\n")
    assert done.returncode == 1
    assert done.stderr.startswith(b"<stdin>:1:4: unexpected '!'")


@pytest.mark.parametrize(
    "args, status, stream, text",
    [
        (["--help"], 0, "stdout", "Usage:"),
        (["--version"], 0, "stdout", "tamsel 0."),
        (["--no-such-option"], 2, "stderr", "tamsel: error: The following argument was not expected: --no-such-option\n"),
        (["--check", "--page"], 2, "stderr", "excludes"),
        (["a", "b"], 2, "stderr", "-d/--output-dir"),
    ],
)
def test_usage(args, status, stream, text):
    done = tamsel(*args)
    assert done.returncode == status
    assert text in getattr(done, stream).decode()


@pytest.mark.parametrize("value", ["0", "-3", "abc", "1.5", "1025", "99999999999999999999"])
def test_jobs_must_be_a_whole_number_in_range(value):
    done = tamsel("-j", value, "--check", EXAMPLE)
    assert (done.returncode, done.stderr.decode()) == (2, f"tamsel: error: -j: expected a whole number from 1 to 1024, not '{value}'\n")


def test_help_says_where_output_goes_and_what_the_exit_status_means():
    text = tamsel("--help").stdout.decode()
    assert "Usage: tamsel [OPTIONS] [FILE...]" in text
    assert "standard error" in text and "Exit status: 0" in text and "Example:" in text
    assert "Excludes" not in text and "Needs" not in text
    assert max(len(line) for line in text.splitlines()) <= 90


def test_byte_order_mark_is_dropped(tmp_path):
    source = write(tmp_path / "bom.org", "\ufeff* first\n** a!\n".encode())
    converted = tamsel(source)
    assert converted.stdout == parse_string("* first\n** a!\n").encode()
    assert tamsel(stdin=source.read_bytes()).stdout == converted.stdout
    checked = tamsel("--check", source)
    assert found(checked) == [f"{source}:2:5: unexpected '!'; expected {EVERYTHING} [E101]"]


# One line of each kind of finding, and what each code keeps of them.
KINDS = b"* rejected!\n**** four\n***** five\n*Bold:*\n*Note* item\n"
KIND_LINES = {"E101": 1, "E102": 2, "E103": 3, "E104": 4, "W201": 5}


def lines_found(done):
    return [int(line.split(":")[1]) for line in found(done)]


@pytest.mark.parametrize(
    "options, lines, status",
    [
        ([], [1, 2, 3, 4, 5], 1),
        (["--ignore", "E102"], [1, 3, 4, 5], 1),
        (["--ignore", "E102,E104"], [1, 3, 5], 1),
        (["--ignore", "e1"], [5], 0),
        (["--ignore", "E,W"], [], 0),
        (["--select", "E102"], [2], 1),
        (["--select", "W"], [5], 0),
        (["--select", "W", "--strict"], [5], 1),
        (["--select", "E1", "--ignore", "E101,E103"], [2, 4], 1),
    ],
)
def test_check_reports_and_counts_only_the_codes_chosen(options, lines, status):
    done = tamsel("--check", *options, stdin=KINDS)
    assert (lines_found(done), done.returncode) == (lines, status)


def test_each_finding_ends_with_its_code_and_the_codes_are_listed():
    done = tamsel("--check", stdin=KINDS)
    for line in found(done):
        code = line[line.rindex("[") + 1 : -1]
        assert KIND_LINES[code] == int(line.split(":")[1]), line
    listed = tamsel("--list-codes")
    assert listed.returncode == 0
    assert [line.split()[0] for line in listed.stdout.decode().splitlines()[2:]] == [
        *KIND_LINES, "W301", "W302", "W303", "W304", "W305", "W401", "W402"]


# Links in a note at notes/sub/n.org, on a heading and on a line of text, and what --check
# warns of them: a note or file that is not there (as the link names it from there), an ID
# that no note holds, a scheme a site cannot serve.
LINKS = [
    ("[[gone.org]]", "links to the note notes/sub/gone.org, which does not exist [W301]"),
    ("[[file:../gone.org][x]]", "links to the note notes/gone.org, which does not exist [W301]"),
    ("[[./deep/gone.org::Seeds][x]]", "links to the note notes/sub/deep/gone.org, which does not exist [W301]"),
    ("[[here.org]]", None),
    ("[[file:../top.org::x][top]]", None),
    ("[[gone.txt]]", "links to the file notes/sub/gone.txt, which does not exist [W304]"),
    ("[[file:img/gone.png][x]]", "links to the file notes/sub/img/gone.png, which does not exist [W304]"),
    ("[[./pic.png]]", None),
    ("[[Version 2.0]]", None),  # a search for a heading's words, as Org reads it
    ("[[*A heading]]", None),
    ("[[https://example.org/gone.org][web]]", None),
    ("[[tel:+123][call]]", None),
    ("[[id:top-id][top]]", None),
    ("[[id:gone.org]]", "links to the ID gone.org, which no note of the tree holds [W302]"),
    ("[[git:repo.git][x]]", "links by git:, which a site of pages cannot serve [W305]"),
    ("[[elisp:(message 1)]]", "links by elisp:, which a site of pages cannot serve [W305]"),
]


@pytest.mark.parametrize("link, said", LINKS, ids=[link for link, _ in LINKS])
@pytest.mark.parametrize("where", ["heading", "text"])
def test_check_warns_of_a_link_that_leads_nowhere(tmp_path, link, said, where):
    if where == "heading" and link.startswith("[[*"):
        pytest.skip("the grammar takes no star in a heading's link")
    write(tmp_path / "notes" / "top.org", ":PROPERTIES:\n:ID: top-id\n:END:\n* Top\n")
    write(tmp_path / "notes" / "sub" / "here.org", "* Here\n")
    write(tmp_path / "notes" / "sub" / "pic.png", "PNG")
    line = f"** See {link} and more\n" if where == "heading" else f"See {link} and more\n"
    write(tmp_path / "notes" / "sub" / "n.org", f"* fine\n{line}")
    done = tamsel("--check", "notes", cwd=tmp_path)
    if said is None:
        assert (done.returncode, done.stderr) == (0, b"")
        return
    # A warning, placed at the link, in characters.
    column = 8 if where == "heading" else 5
    assert found(done, files=3) == [f"notes/sub/n.org:2:{column}: warning: {said}"]
    assert done.returncode == 0
    assert tamsel("--check", "--strict", "notes", cwd=tmp_path).returncode == 1
    assert tamsel("--check", "--strict", "--ignore", "W3", "notes", cwd=tmp_path).returncode == 0
    # From inside the folder, said as the link says it; of a note alone, no ID is known to be
    # no note's.
    inside = tamsel("--check", "n.org", cwd=tmp_path / "notes" / "sub").stderr.decode()
    if "W302" in said:
        assert inside == ""
    else:
        assert inside.startswith(f"n.org:2:{column}: warning: {said.replace('notes/sub/', '').replace('notes/', '../')}")


@pytest.mark.parametrize("option", ["--select", "--ignore"])
def test_an_unknown_code_is_refused_by_name(option):
    done = tamsel("--check", option, "E102,E999", stdin=KINDS)
    assert (done.returncode, done.stderr.decode()) == (
        2, f"tamsel: error: {option}: unknown code 'E999' (tamsel --list-codes lists them)\n")


def test_the_nearest_settings_file_governs_and_the_command_line_wins(tmp_path):
    repo = tmp_path / "repo"
    write(repo / ".tamsel.toml", '# kept at the root\n[check]\nignore = ["E102", "E104"]\n')
    write(repo / "other" / ".tamsel.toml", "[check]\nselect = ['W201']\nstrict = true\n")
    deep = write(repo / "a" / "b" / "n.org", KINDS)
    other = write(repo / "other" / "n.org", KINDS)
    assert lines_found(tamsel("--check", deep)) == [1, 3, 5]
    assert lines_found(tamsel("--check", other)) == [5]
    assert tamsel("--check", other).returncode == 1
    # Each file is governed by its own repository's settings, in one run.
    assert lines_found(tamsel("--check", deep, other)) == [1, 3, 5, 5]
    assert lines_found(tamsel("--check", "--ignore", "E101", deep)) == [2, 3, 4, 5]
    assert lines_found(tamsel("--check", "--select", "E102", other)) == [2]
    # Standard input is governed by the folder tamsel runs in.
    assert lines_found(tamsel("--check", stdin=KINDS, cwd=repo / "a")) == [1, 3, 5]


@pytest.mark.parametrize(
    "text, where, what",
    [
        ("[check]\nignore = ['E102', 'E9']\n", "2:19", "unknown code 'E9' (tamsel --list-codes lists them)"),
        ("[check]\nignor = ['E102']\n", "2:9", "unknown setting 'ignor' in [check]; the settings are select, ignore, strict, output-format and per-file-ignores"),
        ("[check]\nignore = 'E102'\n", "2:10", 'ignore is a list of codes, such as ["E102", "W201"]'),
        ("[check]\nstrict = 'yes'\n", "2:10", "strict is true or false"),
        ("[chek]\nignore = []\n", "1:1", "'chek' is no setting; the file holds a [check] and a [site] table"),
        ("[site]\npage = 'yes'\n", "2:8", "page is true or false"),
        ("[site]\ncss = 1\n", "2:7", "css is a string"),
        ("[site]\nexclude = 'a/**'\n", "2:11", "exclude is a list of strings"),
        ("[site]\nexclude = ['a/[']\n", "2:11", "'a/[' is no pattern: '[' is not closed by a ']'"),
        ("[site]\nexclude-tags = [1]\n", "2:16", "exclude-tags is a list of strings"),
        ("[site]\nattachment-max = -1\n", "2:18", "attachment-max is a number of bytes, 0 or more"),
        ("[site]\nattachment-max = '1 MB'\n", "2:18", "attachment-max is a number of bytes, 0 or more"),
        ("[site]\npages = true\n", "2:9", "unknown setting 'pages' in [site]; the settings are page, index, css, title, base-url, delete, exclude, exclude-tags and attachment-max"),
        ("[check\n", "1:7", "Error while parsing table header: expected ']', saw '\\n'"),
    ],
)
def test_a_broken_settings_file_is_an_error_naming_the_file_and_line(tmp_path, text, where, what):
    settings = write(tmp_path / ".tamsel.toml", text)
    done = tamsel("--check", write(tmp_path / "n.org", KINDS))
    assert (done.returncode, done.stderr.decode()) == (2, f"tamsel: error: {settings}:{where}: {what}\n")


HOSTILE_NAMES = [
    b"fake.org:1:1: error: forged\nx.org",
    b"\x1b[2J\x1b]0;title\x07.org",
    b"\xc2\x9b31m it's.org",
    b"caf\xe9 \xff.org",
]


def shell_value(quoted):
    """What bash makes of a word as a name is quoted in a message."""
    return subprocess.run(["bash", "-c", f"printf %s {quoted}"], capture_output=True, check=True).stdout


@pytest.mark.parametrize("name", HOSTILE_NAMES, ids=range(len(HOSTILE_NAMES)))
def test_names_that_would_not_show_as_themselves_are_quoted_as_a_shell_reads_them(tmp_path, name):
    folder = os.fsencode(tmp_path)
    source = folder + b"/" + name
    write(Path(os.fsdecode(source)), "* e!\n")
    notes = tmp_path / "notes"
    write(Path(os.fsdecode(os.fsencode(notes) + b"/" + name)), b"* bad \xff\n")
    for args, suffix in [(["--check", os.fsdecode(source)], b":1:4: unexpected '!'"),
                         ([notes, "-d", tmp_path / "site"], b":1:7: not valid UTF-8 (byte 6 of the file)\n")]:
        done = tamsel(*args)
        # --check ends with its summary.
        line, *rest = done.stderr.splitlines(keepends=True)
        assert len(rest) == (args[0] == "--check")
        assert suffix in line and b"\x1b" not in line and b"\x9b" not in line and b"\x07" not in line
        prefix = b"" if args[0] == "--check" else b"tamsel: error: "
        assert line.startswith(prefix)
        quoted = line[len(prefix):line.index(suffix)]
        assert shell_value(quoted.decode()) == (source if args[0] == "--check" else os.fsencode(notes) + b"/" + name)
    # A name that shows as itself is written as it is.
    plain = write(tmp_path / "it's a plain caf\u00e9.org", "* e!\n")
    assert tamsel("--check", plain).stderr.decode().startswith(f"{plain}:1:4: ")


def test_what_the_readme_and_the_docs_show_of_the_example_is_what_tamsel_prints():
    # The README's and docs/checks.md's run of --check on the example, and the fragment the
    # README says make demo prints.
    for doc in (ROOT / "README.md", ROOT / "docs" / "checks.md"):
        shown = doc.read_text().split("$ tamsel --check examples/notes.org\n", 1)[1].split("```", 1)[0]
        done = tamsel("--check", "examples/notes.org", cwd=ROOT)
        assert done.returncode == 1
        assert done.stderr.decode() == shown, doc
    demo = (ROOT / "README.md").read_text().split("`make demo` prints:\n\n```\n", 1)[1].split("\n\nThe command", 1)[0]
    assert demo == parse_string(EXAMPLE.read_text(encoding="utf-8"))


# Settings are read only from a regular file of at most 1 MiB, a link followed only to one:
# anything else is one line and status 2, and never holds the run up.
def fifo(path):
    os.mkfifo(path)


SETTINGS_THAT_ARE_NO_FILE = [
    ("fifo", fifo, "is not a regular file"),
    ("device", lambda path: path.symlink_to("/dev/zero"), "is not a regular file"),
    ("folder", lambda path: path.mkdir(), "is not a regular file"),
    ("too-large", lambda path: path.write_bytes(b"#" * (1 << 20) + b"\n"), "is larger than 1048576 bytes"),
]


@pytest.mark.parametrize("make, what", [case[1:] for case in SETTINGS_THAT_ARE_NO_FILE],
                         ids=[case[0] for case in SETTINGS_THAT_ARE_NO_FILE])
def test_settings_that_are_no_small_regular_file_are_refused_in_one_line(tmp_path, make, what):
    settings = tmp_path / ".tamsel.toml"
    make(settings)
    done = tamsel("--check", write(tmp_path / "n.org", KINDS), timeout=10)
    assert (done.returncode, done.stderr.decode()) == (2, f"tamsel: error: {settings}: {what}\n")


def test_an_empty_settings_file_or_a_link_to_one_is_read(tmp_path):
    write(tmp_path / "empty" / ".tamsel.toml", "")
    assert lines_found(tamsel("--check", write(tmp_path / "empty" / "n.org", KINDS))) == [1, 2, 3, 4, 5]
    kept = write(tmp_path / "kept.toml", "[check]\nselect = ['E102']\n")
    (tmp_path / "linked").mkdir()
    (tmp_path / "linked" / ".tamsel.toml").symlink_to(kept)
    assert lines_found(tamsel("--check", write(tmp_path / "linked" / "n.org", KINDS))) == [2]


def test_a_working_folder_that_was_removed_is_one_line_and_status_2(tmp_path):
    gone = tmp_path / "gone"
    gone.mkdir()
    done = subprocess.run(f"cd {gone} && rmdir {gone} && exec {TAMSEL} --check -", shell=True, input=b"* a\n",
                          capture_output=True, timeout=10)
    assert (done.returncode, done.stderr) == (2, b"tamsel: error: the working folder: No such file or directory\n")
