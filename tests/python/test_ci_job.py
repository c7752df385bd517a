"""The GitHub Actions job the README gives, its steps run as the runner would run them, in a
clean virtual environment: the packages it installs are the ones a build from git needs, pip
builds tamsel from the repository, and the check fails on findings and passes without."""

import re
import shlex
import shutil
import subprocess
import sys
import venv
from pathlib import Path

import pytest
import yaml

pytestmark = pytest.mark.packaging

ROOT = Path(__file__).resolve().parents[2]


def job_steps(text):
    """The `run:` steps of the first GitHub Actions job in `text`, a Markdown file."""
    block = re.search(r"```yaml\n(name: notes\n.*?)```", text, re.S)[1]
    [job] = yaml.safe_load(block)["jobs"].values()
    return [step["run"] for step in job["steps"] if "run" in step]


@pytest.mark.parametrize("document", ["README.md", "docs/checks.md"])
def test_the_documented_job_installs_builds_and_checks_in_a_clean_environment(tmp_path, document):
    apt, install, check = job_steps((ROOT / document).read_text())[:3]
    # The packages, by the names Debian and Ubuntu give them, are what a build needs: the
    # build below finds nothing else (and installs nothing here: the test machine has them).
    packages = shlex.split(apt.split("apt-get install -y", 1)[1])
    missing = subprocess.run(["dpkg-query", "-W", *packages], capture_output=True, text=True)
    assert missing.returncode == 0, f"not Debian packages, or not installed: {missing.stderr}"
    # pip from git, as the job installs, but of this repository at its HEAD.
    head = subprocess.run(["git", "rev-parse", "HEAD"], cwd=ROOT, capture_output=True, text=True, check=True).stdout.strip()
    step = install.replace(re.search(r"git\+\S+@[0-9a-f]{40}", install)[0], f"git+file://localhost{ROOT}@{head}")
    clean = tmp_path / "env"
    venv.create(clean, with_pip=True)
    done = subprocess.run(["sh", "-c", step], env={"PATH": f"{clean}/bin:/usr/bin:/bin", "HOME": str(tmp_path)},
                          capture_output=True, text=True, timeout=1800)
    assert done.returncode == 0, done.stdout + done.stderr
    assert (clean / "bin" / "tamsel").exists()
    # The check, in a checkout with findings and in one without.
    for notes, status in [(ROOT / "examples", 1), (tmp_path / "clean", 0)]:
        if status == 0:
            (notes / "a.org").parent.mkdir()
            (notes / "a.org").write_text("* fine\n")
        ran = subprocess.run(["sh", "-c", check], cwd=notes, env={"PATH": f"{clean}/bin:/usr/bin:/bin"},
                             capture_output=True, text=True, timeout=120)
        assert ran.returncode == status, ran.stderr
        assert all(line.startswith(("::error ", "::warning ")) for line in ran.stdout.splitlines())
        assert bool(ran.stdout) == (status == 1)
