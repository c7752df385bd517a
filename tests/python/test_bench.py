"""The benchmark script keeps working: a small run prints its table and writes its JSON."""

import json
import subprocess
import sys
from pathlib import Path

import pytest

pytestmark = pytest.mark.slow

ROOT = Path(__file__).resolve().parents[2]


def test_small_benchmark_run(tmp_path):
    out = tmp_path / "bench.json"
    done = subprocess.run(
        [sys.executable, str(ROOT / "bench" / "run.py"), "--sizes", "0.02", "--ascii-size", "0.02", "--repeats", "2",
         "--no-peers", "--memory-size", "0.02", "--tree-files", "20", "--cli-size", "0.02", "--no-cli-large",
         "--json", str(out), "--plot", ""],
        capture_output=True, text=True, timeout=300,
    )
    assert done.returncode == 0, done.stderr
    assert "per call" in done.stdout
    result = json.loads(out.read_text())
    kinds = ("notes", "headings", "walk", "long", "tiny", "levels")
    assert [(row["corpus"], row["ascii"]) for row in result["rows"]] == [
        (kind, ascii_only) for ascii_only in (False, True) for kind in kinds
    ]
    assert len(result["memory"]) == len(kinds)
    assert [row["input"] for row in result["command_line"]] == [f"{kind} ascii" for kind in kinds]
    assert "levels against tiny" in done.stdout
    assert [row["line"] for row in result["hostile_memory"]] == ["ten million headings", "hashtag run", "link run"]
    assert result["trees"]["files"] == 20 and "writing the outputs" in done.stdout


def test_corpora_are_deterministic_and_shaped():
    sys.path.insert(0, str(ROOT / "bench"))
    try:
        import corpus
    finally:
        sys.path.pop(0)
    notes = corpus.generate("notes", 200_000)
    assert notes == corpus.generate("notes", 200_000)
    lines = notes.splitlines()
    headings = [line for line in lines if line.startswith("*")]
    assert 0.03 < len(headings) / len(lines) < 0.07
    assert all(line.startswith("*") for line in corpus.generate("headings", 50_000).splitlines())
    levels = corpus.generate("levels", 50_000).splitlines()
    assert {line[: len(line) - len(line.lstrip("*"))] for line in levels} == {"*", "**", "***"}
    assert 0.4 < sum(line.lstrip("*").startswith(" ") for line in levels) / len(levels) < 0.6
    walk = [len(line) - len(line.lstrip("*")) for line in corpus.generate("walk", 50_000).splitlines()]
    assert set(walk) == {1, 2, 3} and all(abs(a - b) <= 1 for a, b in zip(walk, walk[1:]))
