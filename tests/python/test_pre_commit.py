"""The hook this repository offers to pre-commit, run by the pre-commit tool on a git
repository of outlines, as a user's commit would run it."""

import os
import subprocess
import sys
from pathlib import Path

import pytest

ROOT = Path(__file__).resolve().parents[2]


@pytest.fixture(scope="module")
def hook_home(tmp_path_factory):
    """Where pre-commit keeps the hook's environment, built once for these tests."""
    return tmp_path_factory.mktemp("pre-commit-home")


def git(repo, *args):
    subprocess.run(["git", *args], cwd=repo, check=True, capture_output=True)


def try_the_hook(repo, home):
    env = dict(os.environ, PRE_COMMIT_HOME=str(home))
    return subprocess.run(
        [sys.executable, "-m", "pre_commit", "try-repo", str(ROOT), "tamsel-check"],
        cwd=repo, env=env, capture_output=True, text=True, timeout=900,
    )


def test_the_hook_stops_a_commit_of_a_skipped_heading_and_lets_a_clean_one_through(tmp_path, hook_home):
    repo = tmp_path / "notes"
    repo.mkdir()
    git(repo, "init", "-q")
    (repo / "clean.org").write_text("* Plan\n** Read [[notes/a.org][the notes]] #books\n")
    (repo / "not-an-outline.txt").write_text("* this is no outline!\n")
    git(repo, "add", ".")
    clean = try_the_hook(repo, hook_home)
    assert clean.returncode == 0, clean.stdout + clean.stderr
    assert "Passed" in clean.stdout

    (repo / "broken.org").write_text("* fine\n** not fine!\n")
    git(repo, "add", "broken.org")
    broken = try_the_hook(repo, hook_home)
    assert broken.returncode == 1
    assert "Failed" in broken.stdout
    assert "broken.org:2:12: unexpected '!'; expected end of line" in broken.stdout


def test_a_repository_keeps_level_four_and_bold_lines_with_its_settings_file(tmp_path, hook_home):
    # The README's .tamsel.toml, as a notes repository keeps it at its root: the hook needs
    # no arguments, and the outlines lie in folders below.
    readme = (ROOT / "README.md").read_text()
    settings = readme.split("```toml\n", 1)[1].split("```", 1)[0]
    repo = tmp_path / "notes"
    (repo / "journal").mkdir(parents=True)
    git(repo, "init", "-q")
    (repo / ".tamsel.toml").write_text(settings)
    (repo / "journal" / "week.org").write_text("* Week\n** Monday\n*** Call\n**** details\n*Mentors:*\n*TIP* ask\n")
    git(repo, "add", ".")
    kept = try_the_hook(repo, hook_home)
    assert kept.returncode == 0, kept.stdout + kept.stderr

    (repo / "journal" / "week.org").write_text("* Week\n** Monday!\n**** details\n")
    git(repo, "add", ".")
    blocked = try_the_hook(repo, hook_home)
    assert blocked.returncode == 1
    assert "week.org:2:10: unexpected '!'" in blocked.stdout and "[E101]" in blocked.stdout
    assert "E102" not in blocked.stdout


def test_the_readme_block_works_as_written(tmp_path, hook_home):
    """The README's .pre-commit-config.yaml as it stands, with this repository for the
    address the user got the project from."""
    readme = (ROOT / "README.md").read_text()
    block = readme.split("```yaml\n", 1)[1].split("```", 1)[0]
    lines = block.splitlines()
    assert lines[1].lstrip().startswith("- repo: ") and lines[2].lstrip().startswith("rev: ")
    lines[1] = f"  - repo: {ROOT}"
    repo = tmp_path / "notes"
    repo.mkdir()
    git(repo, "init", "-q")
    (repo / ".pre-commit-config.yaml").write_text("\n".join(lines) + "\n")
    (repo / "broken.org").write_text("* not fine!\n")
    git(repo, "add", ".")
    env = dict(os.environ, PRE_COMMIT_HOME=str(hook_home))
    done = subprocess.run([sys.executable, "-m", "pre_commit", "run", "--all-files"], cwd=repo, env=env,
                          capture_output=True, text=True, timeout=900)
    assert done.returncode == 1, done.stdout + done.stderr
    assert "broken.org:1:11: unexpected '!'" in done.stdout
