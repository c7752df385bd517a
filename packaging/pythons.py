"""The CPython interpreters this project is built and tested for, as this machine has them."""

import glob
import os
import shutil
import subprocess

VERSIONS = ("3.9", "3.10", "3.11", "3.12", "3.13", "3.14", "3.15")


def _reports(path, version):
    """Whether the interpreter at `path` runs and is CPython `version`."""
    try:
        done = subprocess.run(
            [path, "-c", "import platform, sys; print(platform.python_implementation(), '%d.%d' % sys.version_info[:2])"],
            capture_output=True, text=True, timeout=60,
        )
    except OSError:
        return False
    return done.returncode == 0 and done.stdout.split() == ["CPython", version]


def _under_pyenv(version):
    """The newest pyenv installation of `version`, if pyenv holds one."""
    root = os.environ.get("PYENV_ROOT") or os.path.expanduser("~/.pyenv")
    found = glob.glob(os.path.join(root, "versions", version + ".*", "bin", "python" + version))

    def release(path):
        number = path.split(os.sep)[-3]
        return tuple(int(part) if part.isdigit() else -1 for part in number.split("."))

    return max(found, key=release) if found else None


def find(version):
    """The interpreter of CPython `version`: pythonX.Y on the PATH (a pyenv shim that does not
    run it does not count), else pyenv's; None when the machine has neither."""
    for candidate in (shutil.which("python" + version), _under_pyenv(version)):
        if candidate and _reports(candidate, version):
            return candidate
    return None


def found():
    """Each version with its interpreter, or None where it is absent."""
    return {version: find(version) for version in VERSIONS}
