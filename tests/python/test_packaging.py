"""Building the wheel the way a user does, outside the Makefile."""

import shlex
import shutil
import subprocess
import sys
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]


def test_pip_builds_from_a_source_folder_on_a_read_only_filesystem(tmp_path):
    # A copy of the project, mounted read-only in a mount namespace of its own: not even
    # root may write into it, so the build must happen somewhere else.
    source, wheels = tmp_path / "source", tmp_path / "wheels"
    tracked = subprocess.run(["git", "ls-files", "-z"], cwd=ROOT, capture_output=True, check=True).stdout
    for name in filter(None, tracked.decode().split("\0")):
        (source / name).parent.mkdir(parents=True, exist_ok=True)
        shutil.copy2(ROOT / name, source / name)
    build = shlex.join([sys.executable, "-m", "pip", "wheel", "--no-deps", "--no-build-isolation", "-q",
                        "-w", str(wheels), str(source)])
    mounted_read_only = f"mount --bind {source} {source} && mount -o remount,bind,ro {source} && "
    done = subprocess.run(["unshare", "--mount", "sh", "-c", mounted_read_only + build],
                          capture_output=True, text=True, timeout=900)
    assert done.returncode == 0, done.stdout + done.stderr
    assert [p.name.split("-")[0] for p in wheels.iterdir()] == ["tamselpython"]
