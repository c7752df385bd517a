"""Properties that hold for every input, tried on generated text."""

import os

import html5lib
import pytest
from hypothesis import HealthCheck, given, settings
from hypothesis import strategies as st

from tamselpython import parse_string

pytestmark = pytest.mark.slow

# Fewer examples where each costs some thirty times as much: the wheels of another processor
# are tested under emulation with TAMSEL_EXAMPLES=50.
SETTINGS = settings(max_examples=int(os.environ.get("TAMSEL_EXAMPLES", "400")), deadline=None,
                    suppress_health_check=[HealthCheck.too_slow])
REFUSED_SCHEMES = {"javascript", "vbscript", "data", "file"}

WORD_CHARS = "abcXYZ019:'\",/.-()&=%?_+ "
# Characters that make a heading line fail wherever they stand and cannot combine with a
# neighbour into something the grammar accepts.
BAD = ["!", "~", "@", "\t", "\u00e9", "]", "$", "`", ";", "<", ">", "\\", "{", "|"]

words = st.text(alphabet=WORD_CHARS, min_size=1, max_size=8)
targets = st.text(alphabet=WORD_CHARS, min_size=1, max_size=12) | st.sampled_from(
    ["http://a.b/c", "https://x.org/?q=1&r='2'", "javascript:alert(1)//http", " JavaScript:x http",
     "data:text/html,http", "FILE:///etc/http", "vbscript:http", "www.x.org/http-faq"]
)
links = st.builds(lambda t: f"[[{t}]]", targets) | st.builds(lambda t, d: f"[[{t}][{d}]]", targets, words)
hashtags = st.builds(lambda w: "#" + w, st.text(alphabet="abcXYZ019", min_size=1, max_size=6))
good_token = words | links | hashtags


@st.composite
def heading_lines(draw):
    """A line and whether it must become a list item."""
    stars = "*" * draw(st.integers(min_value=0, max_value=6))
    tokens = draw(st.lists(good_token, max_size=6))
    bad = draw(st.booleans()) and draw(st.sampled_from(BAD))
    if bad:
        tokens.insert(draw(st.integers(min_value=0, max_value=len(tokens))), bad)
    body = "".join(tokens)
    is_item = 1 <= len(stars) <= 3 and bool(body) and not bad
    return stars + body, is_item


any_text = st.text(alphabet=st.characters(blacklist_categories=("Cs",)), max_size=300) | st.lists(
    heading_lines().map(lambda pair: pair[0])
).map("\n".join)


def scheme(href):
    """The scheme of an address as a browser reads it."""
    stripped = href.lstrip("".join(chr(c) for c in range(0x21))).replace("\t", "").replace("\n", "")
    head, colon, _ = stripped.partition(":")
    return head.lower() if colon else ""


@SETTINGS
@given(st.text(max_size=200))
def test_any_str_gives_a_framed_fragment_or_encode_error(text):
    has_lone_surrogate = any(0xD800 <= ord(c) <= 0xDFFF for c in text)
    try:
        result = parse_string(text)
    except UnicodeEncodeError:
        assert has_lone_surrogate
        return
    assert not has_lone_surrogate
    assert result.startswith("<ul>") and result.endswith("\n</li></ul>")
    assert result.isascii()


@SETTINGS
@given(st.lists(heading_lines().map(lambda pair: pair[0]), max_size=8))
def test_crlf_and_lf_line_ends_give_the_same_output(lines):
    assert parse_string("\r\n".join(lines)) == parse_string("\n".join(lines))
    assert parse_string("\r\n".join(lines) + "\r\n") == parse_string("\n".join(lines))


@SETTINGS
@given(any_text, st.text(max_size=40).filter(lambda s: "\n" not in s and not s.startswith("*")))
def test_appending_a_line_that_is_not_a_heading_changes_nothing(text, line):
    try:
        expected = parse_string(text)
    except UnicodeEncodeError:
        return
    try:
        assert parse_string(text + "\n" + line) == expected
    except UnicodeEncodeError:
        assert any(0xD800 <= ord(c) <= 0xDFFF for c in line)


@SETTINGS
@given(st.lists(heading_lines(), max_size=10))
def test_output_is_safe_html_with_one_item_per_listed_heading(pairs):
    text = "\n".join(line for line, _ in pairs)
    fragment = html5lib.parseFragment(parse_string(text), namespaceHTMLElements=False)
    elements = list(fragment.iter())[1:]
    assert {element.tag for element in elements} <= {"ul", "li", "a"}
    for anchor in fragment.iter("a"):
        assert set(anchor.attrib) == {"href"}
        assert scheme(anchor.attrib["href"]) not in REFUSED_SCHEMES
    assert sum(1 for _ in fragment.iter("li")) == sum(is_item for _, is_item in pairs)


@SETTINGS
@given(any_text)
def test_any_text_parses_into_lists_and_anchors_only(text):
    fragment = html5lib.parseFragment(parse_string(text), namespaceHTMLElements=False)
    assert {element.tag for element in list(fragment.iter())[1:]} <= {"ul", "li", "a"}
    for anchor in fragment.iter("a"):
        assert scheme(anchor.attrib["href"]) not in REFUSED_SCHEMES
