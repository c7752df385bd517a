"""Huge and hostile input: each finishes with the output the rules give, and the module keeps
working under threads and in a second interpreter."""

import os
import resource
import subprocess
import sys
import textwrap
import threading

import pytest

from tamselpython import parse_string

EMPTY = "<ul>\n</li></ul>"
MB = 1_000_000


def items(item, count):
    """The fragment for `count` top-level headings that each render as `item`."""
    return "<ul><li>" + item + ("</li>\n<li>" + item) * (count - 1) + "\n</li></ul>"


@pytest.mark.slow
def test_100_mb_outline():
    unit = "* Heading [[notes/a b.org][the notes]] #t\nBody text, not a heading: ignored!\n"
    count = 100 * MB // len(unit)
    result = parse_string(unit * count)
    assert result == items(" Heading [[notes/a b.org][the notes]] <a href='t'>#t</a>", count)


# Each text with its fragment, made when its test runs rather than when the tests are
# collected (by every worker): together they hold some 300 MB.
HOSTILE_LINES = {
    "20MB-heading": lambda: ("* " + "word, " * (20 * MB // 6), "<ul><li> " + "word, " * (20 * MB // 6) + "\n</li></ul>"),
    "20MB-target": lambda: ("* [[" + "a" * 20 * MB + "]]", "<ul><li> <a href='" + "a" * 20 * MB + "'>" + "a" * 20 * MB + "</a>\n</li></ul>"),
    "encoded-target": lambda: ("* [[" + "a b" * MB + "][x]]", "<ul><li> <a href='" + "a%20b" * MB + "'>x</a>\n</li></ul>"),
    "hashtag-run": lambda: ("*" + "#a" * MB, "<ul><li>" + "<a href='a'>#a</a>" * MB + "\n</li></ul>"),
    "empty-lines": lambda: ("\n" * MB, EMPTY),
    "only-CR": lambda: ("\r" * 10 * MB, EMPTY),
    "only-CRLF": lambda: ("\r\n" * MB, EMPTY),
    "open-brackets": lambda: ("* " + "[[" * MB, EMPTY),
    "hashes": lambda: ("* " + "#" * MB, EMPTY),
    "stars": lambda: ("*" * 10 * MB, EMPTY),
    "unclosed-target": lambda: ("* [[" + "a" * 10 * MB, EMPTY),
    "half-links": lambda: ("* " + "[[a][" * MB, EMPTY),
}


@pytest.mark.parametrize("case", HOSTILE_LINES)
def test_hostile_line(case):
    text, expected = HOSTILE_LINES[case]()
    assert parse_string(text) == expected


def test_many_headings_on_one_line_give_one_item():
    result = parse_string("* [[a]]" * MB)
    assert result == "<ul><li> <a href='a'>a</a>\n</li></ul>"


CONSTRUCT_RUNS = {
    "ten-million-headings": lambda: ("*a" * 10 * MB, "<ul><li>a\n</li></ul>"),
    "hashtag-run": lambda: ("* " + "#ab" * 6_666_666, "<ul><li> " + "<a href='ab'>#ab</a>" * 6_666_666 + "\n</li></ul>"),
    "link-run": lambda: ("* " + "[[a][b]]" * 2_500_000, "<ul><li> " + "<a href='a'>b</a>" * 2_500_000 + "\n</li></ul>"),
}


@pytest.mark.parametrize("case", CONSTRUCT_RUNS)
def test_lines_of_millions_of_constructs(case):
    text, expected = CONSTRUCT_RUNS[case]()
    assert parse_string(text) == expected


# The result is built on the stack, on the heap or in the result itself by its size; these
# outputs start in one place and outgrow it (at about 1 KB and 32 MiB), or shrink in place.
@pytest.mark.parametrize("count", [0, 55, 56, 319, 2_000_000])
def test_outputs_of_every_size_come_out_whole(count):
    expected = "<ul><li> " + "<a href='a'>#a</a>" * count + "\n</li></ul>" if count else "<ul>\n</li></ul>"
    assert parse_string("* " + "#a" * count if count else "") == expected


def test_large_input_with_a_small_output():
    assert parse_string("*a" * 12 * MB + "\n" + "x" * MB) == "<ul><li>a\n</li></ul>"


def test_refused_schemes_are_refused_in_a_turkish_locale(tmp_path):
    # In a Turkish single-byte locale the C library lowercases "I" to a dotless i.
    subprocess.run(["localedef", "-i", "tr_TR", "-f", "ISO-8859-9", str(tmp_path / "tr_TR.ISO-8859-9")],
                   check=True, capture_output=True)
    code = textwrap.dedent(
        """
        import locale, tamselpython
        print(locale.setlocale(locale.LC_CTYPE))
        print(tamselpython.parse_string("* [[JAVASCRIPT:alert(1)//http]]"))
        """
    )
    env = dict(os.environ, LOCPATH=str(tmp_path), LC_ALL="tr_TR.ISO-8859-9")
    done = subprocess.run([sys.executable, "-c", code], env=env, capture_output=True, text=True, timeout=60)
    assert done.returncode == 0, done.stderr
    assert done.stdout.splitlines()[:2] == [
        "tr_TR.ISO-8859-9",
        "<ul><li> <a href='JAVASCRIPT%3Aalert%281%29%2F%2Fhttp'>JAVASCRIPT:alert(1)//http</a>",
    ]


def test_eight_threads_get_what_one_thread_gets():
    texts = [f"* thread {n} [[t{n}][d]]\n** sub #x{n}\n" * 2000 + "*** deep\n" * n for n in range(8)]
    expected = [parse_string(text) for text in texts]
    results = [[] for _ in texts]

    def work(n):
        for _ in range(20):
            results[n].append(parse_string(texts[n]))

    threads = [threading.Thread(target=work, args=(n,)) for n in range(8)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    for n in range(8):
        assert results[n] == [expected[n]] * 20


def test_second_interpreter_cannot_initialise_and_first_keeps_working():
    # Up to 3.11 the module refuses a second initialisation itself; from 3.12 CPython refuses
    # a module of single-phase initialisation in a sub-interpreter before it gets that far.
    # Up to 3.12 run_string raises what failed; from 3.13 it returns it.
    code = textwrap.dedent(
        """
        import tamselpython
        try:
            import _xxsubinterpreters as interpreters
        except ImportError:
            import _interpreters as interpreters
        sub = interpreters.create()
        try:
            failed = interpreters.run_string(sub, "import tamselpython")
            print("refused:", failed.type.__name__, failed.msg) if failed else print("imported")
        except Exception as error:
            print("refused:", str(error).replace("<class 'ImportError'>:", "ImportError"))
        interpreters.destroy(sub)
        print(tamselpython.parse_string("* a"))
        """
    )
    done = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, timeout=60)
    assert done.returncode == 0, done.stderr
    first, *rest = done.stdout.splitlines()
    if sys.version_info < (3, 12):
        assert first == "refused: ImportError tamselpython may be initialised only once per interpreter process"
    else:
        assert first == "refused: ImportError module tamselpython does not support loading in subinterpreters"
    assert rest == ["<ul><li> a", "</li></ul>"]


# What a sub-interpreter's import does when it comes first, by version: up to 3.12 a legacy
# sub-interpreter (as mod_wsgi makes) initialises the module; from 3.13 CPython first makes
# it in the main interpreter and throws that away, so the sub-interpreter's own try finds
# it held; an isolated one (3.14's concurrent.interpreters) is refused by CPython.
SUB_FIRST = """
import sys
{sub}
import tamselpython
print(tamselpython.parse_string("* a"))
"""
LEGACY_SUB = """
import _testcapi
code = "try:\\n import tamselpython\\n print('sub: imported')\\nexcept ImportError as e:\\n print('sub:', e)"
_testcapi.run_in_subinterp(code)
sys.stdout.flush()
"""
ISOLATED_SUB = """
from concurrent import interpreters
sub = interpreters.create()
try:
    sub.exec("import tamselpython")
    print("sub: imported")
except interpreters.ExecutionFailed as failure:
    print("sub:", failure.excinfo.msg)
"""


@pytest.mark.parametrize("sub", ["legacy", "isolated"])
def test_a_sub_interpreter_that_imports_first_leaves_the_main_interpreter_free_to(sub):
    if sub == "legacy":
        pytest.importorskip("_testcapi", reason="this Python has no _testcapi (Debian ships it apart)")
    elif sys.version_info < (3, 14):
        pytest.skip("concurrent.interpreters came with 3.14")
    code = SUB_FIRST.format(sub=LEGACY_SUB if sub == "legacy" else ISOLATED_SUB)
    done = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, timeout=60)
    assert done.returncode == 0, done.stderr
    first, *rest = done.stdout.splitlines()
    if sub == "isolated":
        assert first == "sub: module tamselpython does not support loading in subinterpreters"
    elif sys.version_info < (3, 13):
        assert first == "sub: imported"
    else:
        assert first == "sub: tamselpython may be initialised only once per interpreter process"
    assert rest == ["<ul><li> a", "</li></ul>"]


def rss_bytes():
    with open("/proc/self/statm") as statm:
        return int(statm.read().split()[1]) * resource.getpagesize()


@pytest.mark.slow
def test_a_million_calls_leave_memory_flat():
    class Sub(str):
        pass

    inputs = ["* a [[b c][d]] #e\n** f", "", "plain", "* bad!", Sub("*** x #y"), "* caf\u00e9 [[\u00e9]]"]
    bad_calls = [
        lambda: parse_string(5),
        lambda: parse_string("a", "b"),
        lambda: parse_string(text="a"),
        lambda: parse_string(),
        lambda: parse_string("a", str="b"),
        lambda: parse_string("\ud800"),
    ]

    def burst(rounds):
        for _ in range(rounds):
            for text in inputs:
                parse_string(text)
            parse_string(str="* kw")
            for call in bad_calls:
                try:
                    call()
                except (TypeError, UnicodeEncodeError):
                    pass

    burst(10_000)
    before = rss_bytes()
    burst(80_000)  # 80,000 rounds of 13 calls: over a million calls
    growth = rss_bytes() - before
    assert growth < 2 * 2**20, f"memory grew by {growth} bytes"
