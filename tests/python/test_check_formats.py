"""--check as CI reads it: the same findings as text, JSON, JSON lines, GitHub workflow commands
and SARIF; the summary and --statistics; suppressions in the notes, per-file ignores, and
what is wrong with either said."""

import collections
import json
import os
import re
import subprocess
import sys
from pathlib import Path

import pytest
import sarif_pydantic
from sarif import loader as sarif_loader

from cli import FINDING, SANITIZED, TAMSEL, found, tamsel, write

FORMATS = ["text", "json", "json-lines", "github", "sarif"]

# Notes as a team keeps them: a journal that uses level four on purpose (ignored for its
# folder), a heading kept as it is with a comment, a file that silences a code throughout,
# suppressions gone stale, one mistyped, and file names a CI line must escape.
NOTES = {
    ".tamsel.toml": '[check.per-file-ignores]\n"journal/**" = ["E102"]\n"draft-*.org" = ["E1"]\n',
    "garden.org": (
        "#+TITLE: Garden\n"
        "* Beds\n"
        "**** Tomatoes, too deep\n"
        "# tamsel: ignore E102\n"
        "**** Kept deep on purpose\n"
        "* Tools!\n"
        "# tamsel: ignore W201\n"
        "* Seeds\n"
        "  # tamsel: ignore E101, W2\n"
        "*Bold* not a heading, silenced\n"
        "** See [[file:gone.org][the gone note]]\n"
    ),
    "journal/2026-12-01.org": "* Monday\n**** a level-four entry\n***** five stars\n",
    "journal/draft-plans.org": "* Plans!\n**** deep\n",
    "drafts/draft-1.org": "* x!\n",
    "quiet.org": "#+TAMSEL_IGNORE: W201 E103\n*x one\n*y two\n#+tamsel_ignore: E104\n",
    "typo.org": "# tamsel: ignore E1O2\n**** deep\n# tamsel: ingore E102\n",
    "odd, name: 100%.org": "* café!\n",
    "new\nline.org": "**** deep\n",
}


@pytest.fixture
def notes(tmp_path):
    for name, text in NOTES.items():
        write(tmp_path / "notes" / name, text)
    return tmp_path


def check(notes, *args):
    return tamsel("--check", "notes", *args, cwd=notes)


def from_text(done):
    """The findings of the text format: (path, line, column, code, message)."""
    out = []
    for line in found(done):
        m = FINDING.fullmatch(line)
        reason = m["reason"].removeprefix("warning: ")
        out.append((m["name"], int(m["line"]), int(m["column"]), m["code"], reason))
    return out


def shown_as_text(path):
    """A path as the text format shows it: quoted for a shell where it holds a newline."""
    return path if "\n" not in path else "'" + path.replace("\n", "'$'\\n''") + "'"


def from_json(objects):
    return [(shown_as_text(o["path"]), o["line"], o["column"], o["code"], o["message"]) for o in objects]


GITHUB = re.compile(r"::(?P<kind>error|warning) (?P<properties>[^:]*)::(?P<message>.*)")


def unescaped(text):
    return text.replace("%0A", "\n").replace("%0D", "\r").replace("%3A", ":").replace("%2C", ",").replace("%25", "%")


def from_github(stdout):
    out = []
    for line in stdout.decode().splitlines():
        m = GITHUB.fullmatch(line)
        assert m, line
        # Escaped as GitHub documents it: no ',' or ':' left in a property, no newline or
        # CR anywhere, every '%' the start of an escape.
        properties = dict(part.split("=", 1) for part in m["properties"].split(","))
        assert list(properties) in (["file", "line", "col", "endColumn", "title"], ["file", "line", "col", "title"])
        for value in [*properties.values(), m["message"]]:
            assert re.fullmatch(r"([^%]|%25|%0A|%0D|%3A|%2C)*", value), value
        assert (m["kind"] == "warning") == properties["title"].startswith("W")
        out.append((shown_as_text(unescaped(properties["file"])), int(properties["line"]), int(properties["col"]),
                    properties["title"], unescaped(m["message"])))
    return out


def from_sarif(stdout):
    log = sarif_pydantic.Sarif.model_validate_json(stdout)
    assert log.version == "2.1.0"
    [run] = log.runs
    rules = run.tool.driver.rules
    out = []
    for result in run.results:
        # Each result names its rule, which carries the code's meaning and level.
        rule = rules[result.rule_index]
        assert rule.id == result.rule_id and rule.short_description.text
        assert rule.default_configuration.level == result.level.value
        [location] = result.locations
        where = location.physical_location
        uri = where.artifact_location.uri
        path = re.sub(r"%([0-9A-F]{2})", lambda m: chr(int(m[1], 16)), uri)
        out.append((shown_as_text(path), where.region.start_line, where.region.start_column, result.rule_id,
                    result.message.text))
    return out


def test_every_format_reports_the_same_findings_in_the_same_places(notes):
    done = {fmt: check(notes, "--output-format", fmt) for fmt in FORMATS}
    text = from_text(done["text"])
    # What the fixture holds, found and silenced as it says.
    assert collections.Counter(code for *_, code, _ in text) == {
        "E101": 2, "E102": 3, "E103": 1, "W301": 1, "W401": 4, "W402": 2}
    assert done["text"].stdout == b""
    for fmt in FORMATS[1:]:
        # Machine formats go to standard output alone, with the text's exit status.
        assert (done[fmt].returncode, done[fmt].stderr) == (done["text"].returncode, b""), fmt
    assert from_json(json.loads(done["json"].stdout)) == text
    assert from_json([json.loads(line) for line in done["json-lines"].stdout.splitlines()]) == text
    assert from_github(done["github"].stdout) == text
    assert from_sarif(done["sarif"].stdout) == text
    # And a SARIF consumer reads the same back.
    (notes / "log.sarif").write_bytes(done["sarif"].stdout)
    records = sarif_loader.load_sarif_file(str(notes / "log.sarif")).get_records()
    assert [(r["Line"], r["Code"], r["Severity"]) for r in records] == [
        (line, code, "warning" if code.startswith("W") else "error") for _, line, _, code, _ in text]
    summary = subprocess.run([os.path.join(os.path.dirname(sys.executable), "sarif"), "summary", notes / "log.sarif"],
                             capture_output=True, text=True, timeout=60)
    assert summary.returncode == 0, summary.stderr
    assert re.search(r"^error: 6$", summary.stdout, re.M) and re.search(r"^warning: 7$", summary.stdout, re.M)


def test_json_holds_the_keys_and_end_columns_and_nothing_found_is_an_empty_array(notes):
    [first, *_] = json.loads(check(notes, "--output-format", "json").stdout)
    assert first == {"path": "notes/garden.org", "line": 3, "column": 1, "end_column": 5, "code": "E102",
                     "severity": "error", "message": "not listed: only levels one to three become items"}
    write(notes / "clean" / "a.org", "* fine\n")
    for fmt, empty in [("json", []), ("json-lines", None), ("github", None)]:
        done = tamsel("--check", "clean", "--output-format", fmt, cwd=notes)
        assert (done.returncode, done.stderr) == (0, b"")
        assert (json.loads(done.stdout) if empty is not None else done.stdout) == (empty if empty is not None else b"")
    done = tamsel("--check", "clean", "--output-format", "sarif", cwd=notes)
    log = sarif_pydantic.Sarif.model_validate_json(done.stdout)
    assert log.runs[0].results == [] and log.runs[0].invocations[0].execution_successful


def test_every_json_finding_has_the_same_keys_an_unknown_end_column_null(notes):
    write(notes / "notes" / "open.org", "* a hashtag not begun #\n")
    for fmt in ("json", "json-lines"):
        out = check(notes, "--output-format", fmt).stdout.decode()
        found = json.loads(out) if fmt == "json" else [json.loads(line) for line in out.splitlines()]
        assert {tuple(f) for f in found} == {("path", "line", "column", "end_column", "code", "severity", "message")}
        [unended] = [f for f in found if f["path"] == "notes/open.org"]
        assert unended["end_column"] is None and "unexpected end of line" in unended["message"]


def test_an_input_that_cannot_be_read_stays_an_error_on_standard_error_beside_the_findings(notes):
    done = tamsel("--check", "notes/garden.org", "notes/missing.org", "--output-format", "sarif", cwd=notes)
    assert done.returncode == 2
    assert done.stderr.decode() == "tamsel: error: notes/missing.org: cannot open: No such file or directory\n"
    log = sarif_pydantic.Sarif.model_validate_json(done.stdout)
    assert not log.runs[0].invocations[0].execution_successful and log.runs[0].results


def test_the_summary_counts_the_findings_and_statistics_list_each_code(notes):
    done = check(notes)
    # found() checks the summary's counts against the lines; here its words.
    found(done, files=len(NOTES) - 1)
    assert done.stderr.decode().splitlines()[-1] == (
        "13 findings (E101 \u00d72, E102 \u00d73, E103 \u00d71, W301 \u00d71, W401 \u00d74, W402 \u00d72) in 6 of 8 files")
    stats = check(notes, "--statistics").stderr.decode().splitlines()
    assert stats[:len(found(done))] == found(done)
    listed = tamsel("--list-codes").stdout.decode()
    meaning = {line.split()[0]: line.split(None, 2)[2] for line in listed.splitlines()[2:]}
    # With a format for programs, only the statistics go to standard error, as asked.
    assert check(notes, "--statistics", "--output-format", "json").stderr.decode().splitlines() == stats[len(found(done)):]
    assert stats[len(found(done)):] == [
        f"{n:>6}  {code}  {meaning[code]}" for code, n in
        [("W401", 4), ("E102", 3), ("E101", 2), ("W402", 2), ("E103", 1), ("W301", 1)]]


@pytest.mark.parametrize("settings, option, fmt", [
    ('[check]\noutput-format = "json-lines"\n', [], "json-lines"),
    ('[check]\noutput-format = "json-lines"\n', ["--output-format", "text"], "text"),
])
def test_the_format_may_be_kept_in_the_settings_and_the_command_line_wins(tmp_path, settings, option, fmt):
    write(tmp_path / ".tamsel.toml", settings)
    write(tmp_path / "a.org", "**** deep\n")
    done = tamsel("--check", "a.org", *option, cwd=tmp_path)
    assert done.returncode == 1
    assert (done.stdout != b"") == (fmt != "text")


@pytest.mark.parametrize("args, settings, message", [
    (["--output-format", "xml"], None,
     "tamsel: error: --output-format: unknown format 'xml'; the formats are text, json, json-lines, github, sarif\n"),
    ([], '[check]\noutput-format = "yaml"\n',
     "tamsel: error: {settings}:2:17: output-format is one of text, json, json-lines, github, sarif\n"),
    ([], '[check.per-file-ignores]\n"journal/[2026" = ["E102"]\n',
     "tamsel: error: {settings}:2:1: 'journal/[2026' is no pattern: '[' is not closed by a ']'\n"),
    ([], '[check.per-file-ignores]\n"/abs/*.org" = ["E102"]\n',
     "tamsel: error: {settings}:2:1: '/abs/*.org' is no pattern: a pattern is relative to the settings file's "
     "folder, not absolute\n"),
    ([], '[check.per-file-ignores]\n"a**/b.org" = ["E102"]\n',
     "tamsel: error: {settings}:2:1: 'a**/b.org' is no pattern: '**' stands alone between slashes, such as "
     "journal/**/*.org\n"),
    ([], '[check.per-file-ignores]\n"*.org" = ["E9"]\n', "tamsel: error: {settings}:2:12: unknown code 'E9' "
     "(tamsel --list-codes lists them)\n"),
    ([], '[check]\nper-file-ignores = ["E102"]\n', "tamsel: error: {settings}:2:20: per-file-ignores is a table of "
     'patterns and codes, such as "journal/**" = ["E102"]\n'),
])
def test_a_wrong_format_or_pattern_is_one_line_and_status_2(tmp_path, args, settings, message):
    if settings:
        write(tmp_path / ".tamsel.toml", settings)
    write(tmp_path / "a.org", "* fine\n")
    done = tamsel("--check", "a.org", *args, cwd=tmp_path)
    assert (done.returncode, done.stdout, done.stderr.decode()) == (
        2, b"", message.format(settings=tmp_path / ".tamsel.toml"))


def test_per_file_ignores_name_files_by_folder_name_and_depth(tmp_path):
    write(tmp_path / ".tamsel.toml", '[check.per-file-ignores]\n"journal" = ["E102"]\n"**/old-*.org" = ["E1"]\n'
                                     '"sub/*.org" = ["W201"]\n')
    for name in ["journal/a.org", "journal/2026/b.org", "notes/journal/c.org", "old-x.org", "deep/er/old-y.org",
                 "sub/d.org", "sub/more/e.org", "f.org"]:
        write(tmp_path / name, "**** deep\n*bold x\n")
    lines = found(tamsel("--check", ".", cwd=tmp_path))
    codes = collections.defaultdict(set)
    for line in lines:
        m = FINDING.fullmatch(line)
        codes[m["name"]].add(m["code"])
    assert dict(codes) == {
        # A name alone names a file or folder of that name in any folder, and all below it.
        "./journal/a.org": {"W201"}, "./journal/2026/b.org": {"W201"}, "./notes/journal/c.org": {"W201"},
        "./old-x.org": {"W201"}, "./deep/er/old-y.org": {"W201"},
        # A path with a folder is taken from the settings' folder, '*' within one name.
        "./sub/more/e.org": {"E102", "W201"}, "./sub/d.org": {"E102"}, "./f.org": {"E102", "W201"},
    }
    # A folder's settings govern below it whatever folder tamsel runs in.
    elsewhere = found(tamsel("--check", tmp_path / "journal" / "a.org"))
    assert [FINDING.fullmatch(line)["code"] for line in elsewhere] == ["W201"]


def test_the_exit_status_counts_what_suppressions_leave(tmp_path):
    write(tmp_path / "a.org", "# tamsel: ignore E102\n**** deep\n")
    assert (tamsel("--check", tmp_path / "a.org").returncode, tamsel("--check", tmp_path / "a.org").stderr) == (0, b"")
    # A suppression that silences nothing warns; --strict makes that fail a run.
    write(tmp_path / "a.org", "# tamsel: ignore E102\n* fine\n")
    assert tamsel("--check", tmp_path / "a.org").returncode == 0
    assert tamsel("--check", "--strict", tmp_path / "a.org").returncode == 1
    assert tamsel("--check", "--strict", "--ignore", "W401", tmp_path / "a.org").returncode == 0


def test_a_pipe_gets_the_findings_and_a_huge_file_is_reported_in_bounded_memory(tmp_path):
    # `tamsel --check notes | wc -l` counts findings in a machine format.
    note = write(tmp_path / "big.org", "#+TAMSEL_IGNORE: W201\n" + "**** deep\n*bold\n" * 200_000)
    done = subprocess.run(f"{TAMSEL} --check --output-format json-lines {note} | wc -l", shell=True,
                          capture_output=True, timeout=120)
    assert done.stdout.strip() == b"200000"
    objects = [json.loads(line) for line in tamsel("--check", "--output-format", "json-lines", note).stdout.splitlines()]
    assert {o["code"] for o in objects} == {"E102"} and objects[-1]["line"] == 400_000


def test_the_ci_jobs_of_the_readme_and_the_docs_run_as_written(notes):
    """The GitHub Actions jobs shown: valid workflows whose tamsel steps, run in a notes
    repository as the job's shell runs them, annotate its findings and fail the job."""
    import yaml

    root = Path(__file__).resolve().parents[2]
    env = {**os.environ, "PATH": f"{TAMSEL.parent}{os.pathsep}{os.environ['PATH']}"}
    for doc in (root / "README.md", root / "docs" / "checks.md"):
        block = doc.read_text().split("### In CI\n" if doc.name == "README.md" else "### A GitHub Actions job\n", 1)[1]
        workflow = yaml.safe_load(block.split("```yaml\n", 1)[1].split("```", 1)[0])
        steps = workflow["jobs"]["check"]["steps"]
        assert steps[0]["uses"].startswith("actions/checkout@")
        [command] = [step["run"] for step in steps if "tamsel --check" in step.get("run", "")]
        done = subprocess.run(["bash", "-e", "-c", command], cwd=notes, env=env, capture_output=True, timeout=60)
        assert done.returncode == 1, doc
        assert from_github(done.stdout) == from_text(tamsel("--check", ".", cwd=notes)), doc


def test_the_suppressions_the_docs_show_silence_their_note_whole(tmp_path):
    """The note of the docs' example: every finding in it silenced, and no suppression stale."""
    root = Path(__file__).resolve().parents[2]
    block = (root / "docs" / "checks.md").read_text().split("## Silencing a finding where it stands\n", 1)[1]
    note = write(tmp_path / "journal.org", block.split("```org\n", 1)[1].split("```", 1)[0])
    done = tamsel("--check", "--strict", note)
    assert (done.returncode, done.stdout, done.stderr) == (0, b"", b"")
    # Without its suppressions, it has the findings they silence.
    write(note, "".join(line for line in note.read_text().splitlines(keepends=True) if not line.startswith("#")))
    assert [FINDING.fullmatch(line)["code"] for line in found(tamsel("--check", note))] == ["E102", "E104"]


@pytest.mark.skipif(SANITIZED, reason="a sanitizer's build holds far more memory than the program")
def test_a_file_of_suppressions_alone_is_checked_in_bounded_memory(tmp_path):
    """A million suppressions, each a name the file has named already or a code that does
    not exist, are reported one by one, in memory far below the report's size; what is held
    of them is a name per code, however many lines name it."""
    names = ["E1", "e1", "E102", "W2", "X9", "E"]
    lines = "".join(f"#+TAMSEL_IGNORE: {names[n % len(names)]}\n" for n in range(1_000_000))
    note = write(tmp_path / "quiet.org", lines + "**** four\n" + "# tamsel: ignore E1 " + "W201 " * 200_000 + "\n")
    out = tmp_path / "out.jsonl"
    with open(out, "wb") as sink:
        done = subprocess.run(["/usr/bin/time", "-f", "%M", str(TAMSEL), "--check", "--output-format", "json-lines",
                               note], stdout=sink, stderr=subprocess.PIPE, timeout=300)
    assert done.returncode == 0, done.stderr
    peak_kb = int(done.stderr.split()[-1])
    assert peak_kb < 64 * 1024 < out.stat().st_size // 1024
    codes = collections.Counter(json.loads(line)["code"] for line in out.read_bytes().splitlines())
    # Of the names kept (E1, E102, W2: E names E1's codes), the level-four heading uses all
    # but W2; every repeat is stale, X9 is no code, and the last comment has no line after
    # it to silence.
    unknown = len(range(4, 1_000_000, 6))
    assert codes == {"W401": (1_000_000 - unknown - 3) + 1 + 200_001, "W402": unknown}


def test_a_name_that_is_not_utf8_is_quoted_in_json_and_percent_encoded_in_sarif(tmp_path):
    name = os.fsencode(tmp_path / "notes") + b"/a\xff.org"
    os.makedirs(tmp_path / "notes")
    with open(name, "w") as f:
        f.write("**** deep\n")
    done = tamsel("--check", "--output-format", "json", "notes", cwd=tmp_path)
    # JSON holds only UTF-8: the name as the text shows it, quoted for a shell.
    assert [o["path"] for o in json.loads(done.stdout)] == ["'notes/a'$'\\377''.org'"]
    sarif = sarif_pydantic.Sarif.model_validate_json(tamsel("--check", "--output-format", "sarif", "notes", cwd=tmp_path).stdout)
    # A URI holds any byte: the file's own.
    assert sarif.runs[0].results[0].locations[0].physical_location.artifact_location.uri == "notes/a%FF.org"
