"""Builds for a CPython this machine cannot run: a newer release than it has (sid's 3.14 and
3.15) or one of another processor (aarch64). An extension module needs nothing of its
Python but the headers, so it is built here, by this machine's compiler (a cross compiler
for another processor), against the headers of Debian's package of that Python, which
roots.py provides. The wheels keep the old manylinux tag and the compiler of the others.
"""

import platform
import shutil
import subprocess
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))

import roots  # noqa: E402

# The wheels built this way, where this machine has no interpreter of its own for them.
TARGETS = [("3.14", "x86_64"), ("3.15", "x86_64"),
           ("3.11", "aarch64"), ("3.13", "aarch64"), ("3.14", "aarch64"), ("3.15", "aarch64")]
TRIPLET = {"x86_64": "x86_64-linux-gnu", "aarch64": "aarch64-linux-gnu"}
CROSS_COMPILER = {"aarch64": ("aarch64-linux-gnu-g++", "g++-aarch64-linux-gnu")}
HERE = platform.machine()


def suffix(version, machine):
    """The file name suffix of CPython `version`'s extension modules on `machine`."""
    return f".cpython-{version.replace('.', '')}-{TRIPLET[machine]}.so"


def include_dirs(version, machine, work):
    """Folders holding `version`'s headers for `machine`, and nothing else: Debian keeps the
    processor's own pyconfig.h in a folder named for it, among all of its C library's."""
    root = roots.ensure(roots.HEADERS[(version, machine)])
    staged = work / f"include-{version}-{machine}"
    if not staged.exists():
        partial = staged.with_name(staged.name + ".part")
        shutil.rmtree(partial, ignore_errors=True)
        for part in (f"python{version}", f"{TRIPLET[machine]}/python{version}"):
            shutil.copytree(root / "usr" / "include" / part, partial / part)
        partial.rename(staged)
    return [staged / f"python{version}", staged]


def compiler(machine):
    """The C++ compiler for `machine`: this machine's own, or its cross compiler."""
    if machine == HERE:
        return None
    command, package = CROSS_COMPILER[machine]
    if shutil.which(command) is None:
        done = subprocess.run([Path(__file__).parent / "setup.sh", "debian", package], capture_output=True, text=True)
        if done.returncode != 0:
            raise roots.Unavailable(f"no {command} here: {done.stderr.strip()}")
    return command


def build(source, folder, version, machine, targets, work, options=()):
    """Configures `source` in `folder` for CPython `version` on `machine` and builds
    `targets`, with the header-only libraries of `source`/third_party; returns `folder`."""
    include = ";".join(str(d) for d in include_dirs(version, machine, work))
    settings = [f"-DTAMSEL_PYTHON_INCLUDE={include}", f"-DTAMSEL_MODULE_SUFFIX={suffix(version, machine)}",
                *[f"-DCMAKE_DISABLE_FIND_PACKAGE_{name}=ON" for name in ("pegtl", "CLI11", "tomlplusplus", "nlohmann_json")], *options]
    cross = compiler(machine)
    if cross:
        settings += ["-DCMAKE_SYSTEM_NAME=Linux", f"-DCMAKE_SYSTEM_PROCESSOR={machine}", f"-DCMAKE_CXX_COMPILER={cross}"]
    for step in (["cmake", "-S", source, "-B", folder, *settings],
                 ["cmake", "--build", folder, "-j", "2", "--target", *targets]):
        done = subprocess.run([str(a) for a in step], capture_output=True, text=True)
        if done.returncode != 0:
            raise RuntimeError(f"{' '.join(map(str, step))} failed:\n{done.stdout[-4000:]}{done.stderr[-4000:]}")
    return Path(folder)
