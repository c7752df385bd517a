"""The hook this repository offers to pre-commit, run by the pre-commit tool on a git
repository of outlines, as a user's commit would run it. pre-commit installs the hook's
repository into an environment of its own with pip; here that repository is the project's
hook definition beside a package that needs only tamselpython, which pip takes from the wheel
this build already made (TAMSEL_WHEELHOUSE), so the project is not compiled again."""

import os
import shutil
import subprocess
import sys
from pathlib import Path

import pytest

ROOT = Path(__file__).resolve().parents[2]

pytestmark = pytest.mark.packaging

# A PEP 517 backend of the hook's repository: its wheel holds nothing but the dependency.
BACKEND = """\
import base64, hashlib, zipfile

def build_wheel(wheel_directory, config_settings=None, metadata_directory=None):
    info = "tamsel_hook-0.dist-info"
    files = {
        info + "/METADATA": "Metadata-Version: 2.1\\nName: tamsel-hook\\nVersion: 0\\nRequires-Dist: tamselpython\\n",
        info + "/WHEEL": "Wheel-Version: 1.0\\nGenerator: tamsel-hook\\nRoot-Is-Purelib: true\\nTag: py3-none-any\\n",
    }
    name = "tamsel_hook-0-py3-none-any.whl"
    with zipfile.ZipFile(wheel_directory + "/" + name, "w") as wheel:
        record = []
        for path, text in files.items():
            data = text.encode()
            wheel.writestr(path, data)
            digest = base64.urlsafe_b64encode(hashlib.sha256(data).digest()).rstrip(b"=").decode()
            record.append(f"{path},sha256={digest},{len(data)}")
        wheel.writestr(info + "/RECORD", "\\n".join(record + [info + "/RECORD,,"]) + "\\n")
    return name
"""
PYPROJECT = """\
[build-system]
requires = []
build-backend = "hook_backend"
backend-path = ["."]
"""


def git(repo, *args):
    return subprocess.run(["git", *args], cwd=repo, check=True, capture_output=True, text=True).stdout


@pytest.fixture(scope="module")
def wheelhouse(tmp_path_factory):
    """A folder holding this build's wheel: the Makefile's, or one built here."""
    made = os.environ.get("TAMSEL_WHEELHOUSE")
    if made and list(Path(made).glob("tamselpython-*.whl")):
        return Path(made)
    folder = tmp_path_factory.mktemp("wheelhouse")
    subprocess.run([sys.executable, "-m", "pip", "wheel", "-q", "--no-deps", "-w", str(folder), str(ROOT)],
                   check=True, timeout=1800)
    return folder


@pytest.fixture(scope="module")
def hook_repo(tmp_path_factory):
    """The hook's repository as pre-commit clones it: the project's .pre-commit-hooks.yaml as
    it stands, committed beside the package that brings tamsel."""
    repo = tmp_path_factory.mktemp("hook-repo")
    shutil.copy2(ROOT / ".pre-commit-hooks.yaml", repo)
    (repo / "hook_backend.py").write_text(BACKEND)
    (repo / "pyproject.toml").write_text(PYPROJECT)
    git(repo, "init", "-q")
    git(repo, "add", ".")
    git(repo, "-c", "user.name=t", "-c", "user.email=t@example.org", "commit", "-q", "-m", "hook")
    return repo


@pytest.fixture(scope="module")
def hook_env(tmp_path_factory, wheelhouse):
    """Where pre-commit keeps the hook's environment, made once for these tests, with pip told
    to take tamselpython from the wheelhouse and nothing from an index."""
    home = tmp_path_factory.mktemp("pre-commit-home")
    return dict(os.environ, PRE_COMMIT_HOME=str(home), PIP_FIND_LINKS=str(wheelhouse), PIP_NO_INDEX="1")


def try_the_hook(repo, hook_repo, env):
    return subprocess.run(
        [sys.executable, "-m", "pre_commit", "try-repo", str(hook_repo), "tamsel-check"],
        cwd=repo, env=env, capture_output=True, text=True, timeout=900,
    )


def test_the_hook_stops_a_commit_of_a_skipped_heading_and_lets_a_clean_one_through(tmp_path, hook_repo, hook_env):
    repo = tmp_path / "notes"
    repo.mkdir()
    git(repo, "init", "-q")
    (repo / "clean.org").write_text("* Plan\n** Read [[notes/a.org][the notes]] #books\n")
    (repo / "not-an-outline.txt").write_text("* this is no outline!\n")
    git(repo, "add", ".")
    clean = try_the_hook(repo, hook_repo, hook_env)
    assert clean.returncode == 0, clean.stdout + clean.stderr
    assert "Passed" in clean.stdout

    (repo / "broken.org").write_text("* fine\n** not fine!\n")
    git(repo, "add", "broken.org")
    broken = try_the_hook(repo, hook_repo, hook_env)
    assert broken.returncode == 1
    assert "Failed" in broken.stdout
    assert "broken.org:2:12: unexpected '!'; expected end of line" in broken.stdout


def test_a_repository_keeps_level_four_and_bold_lines_with_its_settings_file(tmp_path, hook_repo, hook_env):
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
    kept = try_the_hook(repo, hook_repo, hook_env)
    assert kept.returncode == 0, kept.stdout + kept.stderr

    (repo / "journal" / "week.org").write_text("* Week\n** Monday!\n**** details\n")
    git(repo, "add", ".")
    blocked = try_the_hook(repo, hook_repo, hook_env)
    assert blocked.returncode == 1
    assert "week.org:2:10: unexpected '!'" in blocked.stdout and "[E101]" in blocked.stdout
    assert "E102" not in blocked.stdout


def test_the_readme_block_works_as_written(tmp_path, hook_repo, hook_env):
    """The README's .pre-commit-config.yaml as it stands, with this repository for the
    address and commit the user got the project from."""
    readme = (ROOT / "README.md").read_text()
    block = readme.split("```yaml\n", 1)[1].split("```", 1)[0]
    lines = block.splitlines()
    assert lines[1].lstrip().startswith("- repo: ") and lines[2].lstrip().startswith("rev: ")
    lines[1] = f"  - repo: {hook_repo}"
    lines[2] = f"    rev: {git(hook_repo, 'rev-parse', 'HEAD').strip()}"
    repo = tmp_path / "notes"
    repo.mkdir()
    git(repo, "init", "-q")
    (repo / ".pre-commit-config.yaml").write_text("\n".join(lines) + "\n")
    (repo / "broken.org").write_text("* not fine!\n")
    git(repo, "add", ".")
    done = subprocess.run([sys.executable, "-m", "pre_commit", "run", "--all-files"], cwd=repo, env=hook_env,
                          capture_output=True, text=True, timeout=900)
    assert done.returncode == 1, done.stdout + done.stderr
    assert "broken.org:1:11: unexpected '!'" in done.stdout
