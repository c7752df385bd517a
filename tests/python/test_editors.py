"""tamsel --lsp in the editors as Debian ships them: Neovim's built-in client, headless, and
Emacs with eglot in batch mode, each opening a note, seeing its finding at the right line
and column with characters beyond ASCII before it, and going to a link's note."""

import json
import os
import shutil
import subprocess
from pathlib import Path

import pytest

from cli import TAMSEL

EDITORS = Path(__file__).with_name("editors")
# "Jardín é " is 9 characters and 11 bytes before the link that leads nowhere.
NOTE = "#+TITLE: Note\n* Beds #garden\nJardín é [[file:gone.org][x]] then [[file:b.org][b]]\n"


@pytest.fixture
def workspace(tmp_path):
    (tmp_path / ".git").mkdir()  # a project, as Emacs's project.el finds one
    (tmp_path / "a.org").write_text(NOTE, encoding="utf-8")
    (tmp_path / "b.org").write_text("* Bee\n", encoding="utf-8")
    return tmp_path


def run_editor(command, workspace):
    if shutil.which(command[0]) is None:
        pytest.skip(f"{command[0]} is not installed (make test installs it)")
    out = workspace.parent / "seen.json"
    env = {**os.environ, "TAMSEL": str(TAMSEL), "NOTE": str(workspace / "a.org"), "OUT": str(out)}
    subprocess.run(command, cwd=workspace, env=env, timeout=60, check=True, capture_output=True)
    return json.loads(out.read_text())


def test_neovim_shows_the_finding_where_it_is_and_follows_the_link(workspace):
    seen = run_editor(["nvim", "--headless", "--clean", "-c", f"luafile {EDITORS / 'neovim.lua'}", "a.org"],
                      workspace)
    # Neovim counts a diagnostic's column in bytes, from the UTF-16 units the server sent.
    assert [(d["code"], d["line"], d["byte"]) for d in seen["diagnostics"]] == [("W301", 2, 11)]
    assert seen["definition"] == str(workspace / "b.org")


def test_emacs_with_eglot_shows_the_finding_where_it_is_and_follows_the_link(workspace):
    seen = run_editor(["emacs", "--batch", "-q", "-l", str(EDITORS / "eglot.el")], workspace)
    # Emacs counts lines from 1 and columns in characters.
    assert [(d["line"], d["column"]) for d in seen["diagnostics"]] == [(3, 9)]
    assert "gone.org, which does not exist" in seen["diagnostics"][0]["message"]
    assert seen["definition"] == str(workspace / "b.org")
