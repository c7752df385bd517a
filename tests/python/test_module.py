import inspect
import os
import subprocess
import sys
import textwrap

import pytest

import tamselpython
from tamselpython import parse_string

EMPTY = "<ul>\n</li></ul>"


@pytest.mark.parametrize(
    "call, message",
    [
        (lambda: parse_string("a", "b"), "parse_string() takes 1 positional arguments but 2 were given"),
        (lambda: parse_string("a", "b", "c"), "parse_string() takes 1 positional arguments but 3 were given"),
        (lambda: parse_string("a", str="b"), "parse_string() got multiple values for argument 'str'"),
        (lambda: parse_string(text="a"), "parse_string() got an unexpected keyword argument 'text'"),
        (lambda: parse_string(), "parse_string() missing 1 required positional argument: 'str'"),
        (lambda: parse_string(5), "argument 'str': 'int' object cannot be converted to 'PyString'"),
        (lambda: parse_string(b"* a"), "argument 'str': 'bytes' object cannot be converted to 'PyString'"),
        (lambda: parse_string(None), "argument 'str': 'NoneType' object cannot be converted to 'PyString'"),
        (lambda: parse_string(str=1.5), "argument 'str': 'float' object cannot be converted to 'PyString'"),
        # The first thing wrong with a call is what it reports.
        (lambda: parse_string("a", "b", x=1), "parse_string() takes 1 positional arguments but 2 were given"),
        (lambda: parse_string(x=1), "parse_string() got an unexpected keyword argument 'x'"),
        (lambda: parse_string(x=1, str="a"), "parse_string() got an unexpected keyword argument 'x'"),
        (lambda: parse_string(5, x=1), "parse_string() got an unexpected keyword argument 'x'"),
        (lambda: parse_string(**{"str": "a", "é": 1}), "parse_string() got an unexpected keyword argument 'é'"),
    ],
)
def test_bad_calls_raise_type_error_with_exact_message(call, message):
    with pytest.raises(TypeError) as caught:
        call()
    assert type(caught.value) is TypeError
    assert str(caught.value) == message


def test_conversion_error_names_the_argument_and_has_no_cause():
    with pytest.raises(TypeError) as caught:
        parse_string([])
    assert str(caught.value) == "argument 'str': 'list' object cannot be converted to 'PyString'"
    assert caught.value.__cause__ is None


class _Nameless(type):
    def __getattribute__(cls, name):
        if name == "__qualname__":
            return 5
        return super().__getattribute__(name)


class _Unreadable(type):
    def __getattribute__(cls, name):
        if name == "__qualname__":
            raise RuntimeError("no name for you")
        return super().__getattribute__(name)


@pytest.mark.parametrize("meta", [_Nameless, _Unreadable])
def test_type_without_readable_name(meta):
    odd = meta("Odd", (), {})()
    with pytest.raises(TypeError) as caught:
        parse_string(odd)
    assert str(caught.value) == (
        "argument 'str': '<failed to extract type name>' object cannot be converted to 'PyString'"
    )


def test_lone_surrogate_raises_unicode_encode_error():
    with pytest.raises(UnicodeEncodeError):
        parse_string("* a\ud800")


def test_keyword_and_subclass_arguments():
    class Note(str):
        def __str__(self):
            return "* not this"

    assert parse_string(str="* a") == parse_string("* a") == "<ul><li> a\n</li></ul>"
    assert parse_string(Note("* a")) == "<ul><li> a\n</li></ul>"


def test_module_contents():
    assert tamselpython.__all__ == ["parse_string"]
    assert "native implementation" in tamselpython.__doc__
    assert parse_string.__module__ == "tamselpython"
    assert parse_string.__self__ is tamselpython
    assert parse_string.__doc__ is None
    assert parse_string.__name__ == "parse_string"
    assert str(inspect.signature(parse_string)) == "(str)"
    assert [name for name in dir(tamselpython) if not name.startswith("__")] == ["parse_string"]


@pytest.mark.parametrize(
    "text, html",
    [
        ("", EMPTY),
        ("just text\nmore", EMPTY),
        (
            "* Read [[http:/home][Home page]] now\n** sub #tag\nplain\n* Next",
            "<ul><li> Read <a href='http:/home'>Home page</a> now<ul><li> sub <a href='tag'>#tag</a>"
            "</li>\n</ul><li> Next\n</li></ul>",
        ),
        ("* A\r\n** B\r\n", "<ul><li> A<ul><li> B\n</li></ul>"),
        ("* caf\u00e9\n* ok", "<ul><li> ok\n</li></ul>"),
        ("* [[javascript:x//http]]", "<ul><li> <a href='javascript%3Ax%2F%2Fhttp'>javascript:x//http</a>\n</li></ul>"),
    ],
)
def test_converts_end_to_end(text, html):
    assert parse_string(text) == html


def test_result_is_a_new_str_and_references_balance():
    text = "* a [[b]]\n" * 3
    before = sys.getrefcount(text)
    for _ in range(1000):
        result = parse_string(text)
        try:
            parse_string(text, text)
        except TypeError:
            pass
    assert sys.getrefcount(text) == before
    assert type(result) is str
    # The call's own reference to its argument is counted up to 3.13; from 3.14 the
    # interpreter lends it, so only the variable's remains.
    assert sys.getrefcount(result) == (2 if sys.version_info < (3, 14) else 1)


def run_python(code, **kwargs):
    return subprocess.run(
        [sys.executable, "-c", textwrap.dedent(code)], capture_output=True, text=True, timeout=120, **kwargs
    )


def test_second_initialisation_raises_import_error_and_first_module_keeps_working():
    done = run_python(
        """
        import sys, tamselpython
        first = tamselpython.parse_string
        del sys.modules["tamselpython"]
        try:
            import tamselpython
        except ImportError as error:
            print("ImportError:", error)
        print(first("* a"))
        """
    )
    assert done.returncode == 0, done.stderr
    assert done.stdout.startswith("ImportError: ")
    assert "once" in done.stdout
    assert done.stdout.endswith("<ul><li> a\n</li></ul>\n")


# The second text's output outgrows the heap block it starts in and moves into the result.
@pytest.mark.slow
@pytest.mark.parametrize("text", ['"* a [[b c]]\\n" * 500_000', '"* " + "#a" * 2_000_000'])
def test_exhausted_memory_raises_memory_error_and_module_stays_usable(text):
    # Under a tight address-space limit every call either succeeds exactly or raises
    # MemoryError; after the limit is lifted the module converts as before.
    done = run_python(
        f"""
        import resource, tamselpython
        text = {text}
        expected = tamselpython.parse_string(text)
        with open("/proc/self/statm") as statm:
            used = int(statm.read().split()[0]) * resource.getpagesize()
        soft, hard = resource.getrlimit(resource.RLIMIT_AS)
        outcomes = set()
        for extra in range(0, 160, 4):
            resource.setrlimit(resource.RLIMIT_AS, (used + extra * 2**20, hard))
            try:
                outcomes.add("ok" if tamselpython.parse_string(text) == expected else "WRONG")
            except MemoryError:
                outcomes.add("MemoryError")
            finally:
                resource.setrlimit(resource.RLIMIT_AS, (soft, hard))
        print(sorted(outcomes))
        print(tamselpython.parse_string("* a") == "<ul><li> a\\n</li></ul>")
        """
    )
    assert done.returncode == 0, done.stderr
    assert done.stdout.splitlines() == ["['MemoryError', 'ok']", "True"]


def test_only_the_init_function_is_exported_and_no_python_library_is_linked():
    path = tamselpython.__file__
    symbols = subprocess.run(["nm", "-D", "--defined-only", path], capture_output=True, text=True, check=True)
    assert [line.split()[-1] for line in symbols.stdout.splitlines()] == ["PyInit_tamselpython"]
    dynamic = subprocess.run(["readelf", "-d", path], capture_output=True, text=True, check=True)
    assert "libpython" not in dynamic.stdout


@pytest.mark.slow
def test_type_checkers_see_the_signature(tmp_path):
    snippet = tmp_path / "use.py"
    snippet.write_text("import tamselpython\nok: str = tamselpython.parse_string('* a')\ntamselpython.parse_string(5)\n")
    done = subprocess.run(
        [sys.executable, "-m", "mypy", "--no-incremental", "--cache-dir", os.devnull, str(snippet)],
        capture_output=True,
        text=True,
        timeout=300,
    )
    assert done.returncode == 1, done.stdout + done.stderr
    assert 'use.py:3: error: Argument 1 to "parse_string" has incompatible type "int"; expected "str"' in done.stdout
    assert "use.py:2" not in done.stdout
