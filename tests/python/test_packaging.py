"""Building the wheel the way a user does, outside the Makefile, and what the wheel installs."""

import shlex
import shutil
import subprocess
import sys
import venv
import zipfile
from pathlib import Path

import pytest

pytestmark = pytest.mark.packaging

ROOT = Path(__file__).resolve().parents[2]


@pytest.fixture(scope="module")
def built(tmp_path_factory):
    """pip's build of a copy of the project, mounted read-only in a mount namespace of its own:
    not even root may write into it, so the build must happen somewhere else."""
    tmp = tmp_path_factory.mktemp("read-only-build")
    source, wheels = tmp / "source", tmp / "wheels"
    tracked = subprocess.run(["git", "ls-files", "-z"], cwd=ROOT, capture_output=True, check=True).stdout
    for name in filter(None, tracked.decode().split("\0")):
        (source / name).parent.mkdir(parents=True, exist_ok=True)
        shutil.copy2(ROOT / name, source / name)
    build = shlex.join([sys.executable, "-m", "pip", "wheel", "--no-deps", "--no-build-isolation", "-q",
                        "-w", str(wheels), str(source)])
    mounted_read_only = f"mount --bind {source} {source} && mount -o remount,bind,ro {source} && "
    done = subprocess.run(["unshare", "--mount", "sh", "-c", mounted_read_only + build],
                          capture_output=True, text=True, timeout=1800)
    return done, wheels


def test_pip_builds_from_a_source_folder_on_a_read_only_filesystem(built):
    done, wheels = built
    assert done.returncode == 0, done.stdout + done.stderr
    assert [p.name.split("-")[0] for p in wheels.iterdir()] == ["tamselpython"]


def test_the_wheel_names_its_licences_and_installs_tamsel_with_its_manual_page(built, tmp_path):
    done, wheels = built
    assert done.returncode == 0, done.stderr
    (wheel,) = wheels.iterdir()
    with zipfile.ZipFile(wheel) as archive:
        info = next(n for n in archive.namelist() if n.endswith(".dist-info/METADATA"))
        metadata = archive.read(info).decode()
    fields = [line.split(": ", 1) for line in metadata.split("\n\n", 1)[0].splitlines()]
    assert ["License-Expression", "MIT AND BSD-3-Clause"] in fields
    assert sorted(value for key, value in fields if key == "License-File") == [
        "LICENSE", "licenses/CLI11.txt", "licenses/PEGTL.txt", "licenses/nlohmann_json.txt",
        "licenses/tomlplusplus.txt"]
    assert not any(key == "Classifier" and value.startswith("License ::") for key, value in fields)
    version = dict(fields)["Version"]

    # Installed into a prefix of its own, as pip install does for a user: tamsel says the
    # wheel's version, and `man tamsel` finds its page under the prefix's share/man.
    prefix = tmp_path / "prefix"
    venv.create(prefix, with_pip=False)
    subprocess.run([sys.executable, "-m", "pip", "--python", str(prefix / "bin" / "python"), "install", "-q",
                    "--no-deps", str(wheel)], check=True, timeout=300)
    said = subprocess.run([prefix / "bin" / "tamsel", "--version"], capture_output=True, text=True, check=True)
    assert said.stdout == f"tamsel {version}\n"
    help_text = subprocess.run([prefix / "bin" / "tamsel", "--help"], capture_output=True, text=True).stdout
    page = subprocess.run(["man", "-P", "cat", "tamsel"], capture_output=True, text=True,
                          env={"PATH": "/usr/bin:/bin", "MANPATH": str(prefix / "share" / "man"), "MANWIDTH": "200"})
    assert page.returncode == 0, page.stderr
    assert page.stdout.startswith("TAMSEL(1)") and f"tamsel {version}" in page.stdout
    # Every option --help lists is on the page, and so is its explanation.
    for line in help_text.splitlines():
        if line.startswith("  -"):
            assert " ".join(line.split()) in " ".join(page.stdout.split())
