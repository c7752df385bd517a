"""Deterministic outline corpora for the benchmark: the same seed and size give the same text.

notes      shaped like real Org files: about 5 % of lines are headings (levels 1 to 4 in
           30/49/17/4 proportions and a few of five stars), 1.5 % of heading lines hold a link
           and 0.3 % a hashtag, about 4 % hold a character the grammar rejects; body text,
           lists and code blocks between.
headings   every line a heading, with links and hashtags on many of them.
walk       headings as in `headings`, whose levels (one to three) follow a random walk: each
           one the level before, or one deeper, or one shallower, as in a table of contents.
long       a few headings of about 1 MB each.
tiny       millions of one-word headings, all of level one.
levels     millions of one-word headings at random levels one to three, with or without a
           space after the stars: as irregular as real outlines, where no branch on the
           level can be predicted.

Each kind also comes in an ASCII-only form, where the one non-ASCII rejected character is
replaced by an ASCII one: on ASCII text the floor is a plain copy, the honest limit.
"""

import random

KINDS = ("notes", "headings", "walk", "long", "tiny", "levels")

WORDS = (
    "the of and to in is for on with plan notes review meeting draft list idea read write "
    "project garden budget trip paper code test release week month call email follow up "
    "Monday Q3 2024 v2 API CPU HTML"
).split()
PUNCT = [":", ",", ".", "-", "(", ")", "?", "'", "/", "=", "&", "%", "+", "_"]
REJECTED = ["~", "@", "\t", "`", "$", "!", "~", "@", "!", ";", "\u00e9"]
REJECTED_ASCII = [c if c.isascii() else "^" for c in REJECTED]
LEVEL_STARS = ["*"] * 30 + ["**"] * 49 + ["***"] * 17 + ["****"] * 4


def _phrase(rng, low, high):
    words = rng.choices(WORDS, k=rng.randint(low, high))
    if rng.random() < 0.3:
        at = rng.randrange(len(words))
        words[at] += rng.choice(PUNCT)
    return " ".join(words)


def _link(rng):
    target = rng.choice(
        [
            "https://example.org/" + rng.choice(WORDS),
            "notes/" + rng.choice(WORDS) + ".org",
            rng.choice(WORDS) + " " + rng.choice(WORDS),
            "http:/wiki?page=" + rng.choice(WORDS) + "&rev=2",
        ]
    )
    if rng.random() < 0.5:
        return f"[[{target}][{_phrase(rng, 1, 3)}]]"
    return f"[[{target}]]"


def _heading(rng, link_share, tag_share, reject_share, rejected, stars=None):
    if stars is None:
        stars = "*****" if rng.random() < 0.003 else rng.choice(LEVEL_STARS)
    parts = [" " + _phrase(rng, 1, 7)]
    if rng.random() < link_share:
        parts.append(" " + _link(rng))
        if rng.random() < 0.5:
            parts.append(" " + _phrase(rng, 1, 3))
    if rng.random() < tag_share:
        parts.append(" #" + rng.choice(WORDS).replace("'", ""))
    if rng.random() < reject_share:
        parts.insert(rng.randrange(1, len(parts) + 1), rng.choice(rejected) + rng.choice(WORDS))
    return stars + "".join(parts)


def _body(rng):
    roll = rng.random()
    if roll < 0.7:
        return _phrase(rng, 4, 16) + "."
    if roll < 0.85:
        return "- " + _phrase(rng, 2, 8)
    if roll < 0.9:
        return ""
    return "#+BEGIN_SRC python\nprint('" + rng.choice(WORDS) + "')  # *not* a heading\n#+END_SRC"


def _lines(kind, rng, rejected):
    if kind == "notes":
        while True:
            if rng.random() < 0.05:
                yield _heading(rng, 0.015, 0.003, 0.04, rejected)
            else:
                yield _body(rng)
    elif kind == "headings":
        while True:
            yield _heading(rng, 0.4, 0.2, 0.04, rejected)
    elif kind == "walk":
        level = 1
        while True:
            level = min(3, max(1, level + rng.choice((-1, 0, 1))))
            yield _heading(rng, 0.4, 0.2, 0.04, rejected, stars="*" * level)
    elif kind == "long":
        while True:
            pieces = []
            size = 0
            while size < 1_000_000:
                piece = " " + (_link(rng) if rng.random() < 0.05 else _phrase(rng, 3, 12))
                pieces.append(piece)
                size += len(piece)
            yield "*" + "".join(pieces)
    elif kind == "tiny":
        while True:
            yield "* " + rng.choice(WORDS)
    elif kind == "levels":
        while True:
            yield rng.choice(("*", "**", "***")) + rng.choice(("", " ")) + rng.choice(WORDS)
    else:
        raise ValueError(f"unknown corpus kind {kind!r}")


def generate(kind, size, seed=2024, ascii=False):
    """About `size` characters of outline text of the given kind (whole lines, LF-terminated);
    with `ascii`, the same text with only ASCII characters."""
    rng = random.Random(f"{kind}:{seed}")
    out = []
    total = 0
    for line in _lines(kind, rng, REJECTED_ASCII if ascii else REJECTED):
        if total >= size:
            break
        out.append(line)
        total += len(line) + 1
    return "\n".join(out) + "\n"


# Single lines that once cost many times their size to convert; each is about 20 MB.
HOSTILE = {
    "ten million headings": lambda: "*a" * 10_000_000,
    "hashtag run": lambda: "* " + "#ab" * 6_666_666,
    "link run": lambda: "* " + "[[a][b]]" * 2_500_000,
}
