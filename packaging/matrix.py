"""Tests each wheel that packaging/wheels.py built in an environment of its own CPython: the
module's own tests (boundary, errors, properties, threads, memory, hostile input) and tamsel
on the example outline. A CPython this machine has is used as it is; sid's 3.14 and 3.15
run in a sid root, and aarch64 wheels in an arm64 root of their release, through qemu-user
(roots.py), where tamsel -d must also write the very bytes of the x86_64 build for a corpus
of outlines. Prints a line for each version: what ran, or what was skipped and why; exits
with 1 if any failed. An environment is made again only when its wheel changed.

    python packaging/matrix.py [--wheels dist] [--jobs 2] [--arm64 one|all|none]
"""

import argparse
import concurrent.futures
import filecmp
import hashlib
import os
import shlex
import shutil
import subprocess
import sys
import time
import zipfile
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "bench"))

import corpus  # noqa: E402
import foreign  # noqa: E402
import pythons  # noqa: E402
import roots  # noqa: E402

ROOT = Path(__file__).resolve().parents[1]
WORK = ROOT / "build" / "matrix"
MODULE_TESTS = ["test_module.py", "test_boundary.py", "test_properties.py", "test_hostile.py"]
TEST_TOOLS = ["pytest>=7", "hypothesis>=6", "html5lib>=1.1"]
# The type stubs are checked by mypy in the whole suite, on the default Python; here that test
# would cost each environment mypy's install and a cold run.
LEFT_TO_THE_SUITE = "not type_checkers"
# Under qemu-user the emulator's own address space counts against the RLIMIT_AS the
# exhausted-memory test sets, so the emulator, not the module, runs out first.
LEFT_TO_THE_PROCESSOR = " and not exhausted_memory"
# Under emulation each example of the property tests costs some thirty times as much.
EMULATED_EXAMPLES = "50"
# The aarch64 wheel `make test` tests when not told otherwise: Debian 13's Python.
ONE_ARM64 = ("3.13", "aarch64")
EXAMPLE = "examples/notes.org"
CONVERT = ("import sys, tamselpython; "
           "sys.stdout.write(tamselpython.parse_string(open(sys.argv[1], encoding='utf-8').read()))")


class Failed(Exception):
    pass


class Place:
    """Where a wheel is tested: this machine, or a root. Paths are given as this machine sees
    them and translated for the root."""

    def __init__(self, root=None, binds=()):
        self.root, self.binds = root, list(binds)

    def inside(self, path):
        """`path` as the root sees it, through the innermost folder bound into it."""
        for host, inside, _ in sorted(self.binds, key=lambda bind: len(str(bind[0])), reverse=True):
            if Path(path).is_relative_to(host):
                return Path(inside) / Path(path).relative_to(host)
        return Path(path)

    def run(self, what, *args, env=None, cwd=None):
        """Runs a command; on failure raises what it printed, under the name of the step."""
        words = [str(self.inside(a)) if isinstance(a, Path) else str(a) for a in args]
        if self.root is None:
            variables = {**os.environ, **{k: str(v) for k, v in (env or {}).items()}}
            done = subprocess.run(words, capture_output=True, text=True, env=variables, cwd=cwd)
        else:
            command = (f"cd {shlex.quote(str(self.inside(cwd)))} && " if cwd else "") + shlex.join(words)
            done = roots.run(self.root, command, self.binds, env={k: str(self.inside(v)) for k, v in (env or {}).items()})
        if done.returncode != 0:
            raise Failed(f"{what} failed:\n{done.stdout[-6000:]}{done.stderr[-6000:]}")
        return done


def digest(path):
    return hashlib.sha256(Path(path).read_bytes()).hexdigest()


def environment(place, interpreter, env, wheel):
    """The environment `env` of `interpreter` with `wheel` and the test tools, made anew only
    when the wheel changed."""
    python, installed = env / "bin" / "python", env / "wheel.sha256"
    if not (python.exists() and installed.exists() and installed.read_text() == digest(wheel)):
        place.run("removing the old environment", "rm", "-rf", env)
        place.run("making the environment", interpreter, "-m", "venv", env)
        place.run("installing the wheel", python, "-m", "pip", "install", "-q", wheel, *TEST_TOOLS)
        installed.write_text(digest(wheel))
    return python


def checks(place, python, probe, work, emulated=False):
    """The module's tests and tamsel on the example, with `python` of an environment."""
    env = {"TAMSEL_PROBE_DIR": probe / "tests" / "python" / "probe"}
    deselect = ""
    if emulated:
        deselect = LEFT_TO_THE_PROCESSOR
        env["TAMSEL_EXAMPLES"] = EMULATED_EXAMPLES
    tests = place.run("the module's tests", python, "-m", "pytest", "-q", "-p", "no:cacheprovider",
                      "-k", LEFT_TO_THE_SUITE + deselect, *[ROOT / "tests" / "python" / n for n in MODULE_TESTS],
                      env=env, cwd=work)
    converted = place.run("tamsel on the example", python.with_name("tamsel"), ROOT / EXAMPLE).stdout
    expected = place.run("parse_string on the example", python, "-c", CONVERT, ROOT / EXAMPLE).stdout
    if converted != expected:
        raise Failed("tamsel on the example wrote other bytes than parse_string returns")
    return tests.stdout.strip().splitlines()[-1]


def test_native(version, interpreter, wheel):
    """Tests `wheel` with an interpreter of this machine; returns a line for the table."""
    start = time.monotonic()
    place = Place()
    python = environment(place, interpreter, WORK / f"venv-{version}", wheel)
    # The test-only extension that fails on purpose, built for this Python.
    probe = WORK / f"probe-{version}"
    place.run("configuring the probe", "cmake", "-S", ROOT, "-B", probe, "-DTAMSEL_PROBE=ON", "-DTAMSEL_CLI=OFF",
              "-DCMAKE_BUILD_TYPE=RelWithDebInfo", f"-DPython_EXECUTABLE={python}")
    place.run("building the probe", "cmake", "--build", probe, "--target", "tamsel_probe")
    summary = checks(place, python, probe, WORK)
    return f"{summary}; tamsel on the example as parse_string ({time.monotonic() - start:.0f} s)"


def sdist_tree(wheels):
    """The sources of the sdist beside the wheels, unpacked once (those of earlier sdists
    removed): foreign builds take the header-only libraries it carries, and build beside it."""
    (sdist,) = Path(wheels).glob("*.tar.gz")
    tree = WORK / f"sdist-{digest(sdist)[:12]}"
    if not tree.exists():
        for old in WORK.glob("sdist-*"):
            shutil.rmtree(old)
        tree.with_suffix(".part").mkdir(parents=True)
        subprocess.run(["tar", "-C", tree.with_suffix(".part"), "-xzf", sdist], check=True)
        tree.with_suffix(".part").rename(tree)
    return tree / sdist.name.removesuffix(".tar.gz")


def outline_corpus():
    """A few hundred outlines, shaped as real notes and as heading lists, in nested folders."""
    where = WORK / "corpus"
    if not where.exists():
        for n in range(300):
            kind = "notes" if n % 3 else "headings"
            path = where.with_suffix(".part") / f"part{n % 7}" / f"outline{n}.org"
            path.parent.mkdir(parents=True, exist_ok=True)
            path.write_text(corpus.generate(kind, 4000 + 97 * n, seed=n), encoding="utf-8")
        where.with_suffix(".part").rename(where)
    return where


def same_trees(left, right):
    """Whether two trees hold the same files with the same bytes, but for the records tamsel -d
    keeps, which name each machine's own paths and times."""
    comparison = filecmp.dircmp(left, right, ignore=filecmp.DEFAULT_IGNORES + [".tamsel-record"])
    if comparison.left_only or comparison.right_only:
        return False
    _, mismatch, errors = filecmp.cmpfiles(left, right, comparison.common_files, shallow=False)
    return not mismatch and not errors and all(
        same_trees(Path(left) / d, Path(right) / d) for d in comparison.common_dirs)


def test_foreign(version, machine, wheel, wheels, source, reference):
    """Tests `wheel` in the root that runs CPython `version` on `machine`, with the probe built
    from `source`; on another processor also tamsel -d on the corpus against `reference`, the
    same run by this machine's tamsel."""
    start = time.monotonic()
    name = roots.PYTHONS[(version, machine)]
    root = roots.ensure(name)
    work = WORK / name
    work.mkdir(parents=True, exist_ok=True)
    place = Place(root, [(ROOT, "/project", False), (Path(wheels).resolve(), "/dist", False), (WORK, "/work", True)])
    python = environment(place, f"python{version}", work / f"venv-{version}", wheel)
    probe = foreign.build(source, source.parent / f"probe-{version}-{machine}", version, machine, ["tamsel_probe"],
                          ROOT / "build" / "wheels", ["-DTAMSEL_PROBE=ON", "-DTAMSEL_CLI=OFF",
                                                                    "-DCMAKE_BUILD_TYPE=RelWithDebInfo"])
    other = machine != foreign.HERE
    summary = checks(place, python, probe, work, emulated=other)
    line = f"{summary}; tamsel on the example as parse_string"
    if other:
        out = work / f"site-{version}"
        place.run("removing the last output", "rm", "-rf", out)
        place.run("tamsel -d on the corpus", python.with_name("tamsel"), outline_corpus(), "-d", out)
        if not same_trees(reference, out):
            raise Failed(f"tamsel -d on {machine} wrote other bytes than on {foreign.HERE}")
        line += f"; tamsel -d on {sum(1 for _ in outline_corpus().rglob('*.org'))} outlines as on {foreign.HERE}"
    return f"{line} ({time.monotonic() - start:.0f} s, {name}{' under qemu' if other else ''})"


def reference_site(wheels):
    """What this machine's tamsel (from one of its wheels) writes for the corpus."""
    out = WORK / "site-reference"
    if not out.exists():
        wheel = next(w for w in sorted(Path(wheels).glob(f"*_{foreign.HERE}.whl")))
        with zipfile.ZipFile(wheel) as archive:
            (script,) = [n for n in archive.namelist() if n.endswith(".data/scripts/tamsel")]
            tamsel = WORK / "tamsel-reference"
            tamsel.write_bytes(archive.read(script))
            tamsel.chmod(0o755)
        subprocess.run([tamsel, outline_corpus(), "-d", out.with_suffix(".part")], check=True)
        out.with_suffix(".part").rename(out)
    return out


class Skipped(Exception):
    """A wheel that cannot be tested here, and why."""


def test_in_root(version, machine, wheel, wheels, source, reference):
    """Tests `wheel` in its root, made first if need be (minutes, under emulation), so that
    making it overlaps the tests of the other wheels."""
    try:
        roots.ensure(roots.PYTHONS[(version, machine)])
    except roots.Unavailable as reason:
        raise Skipped(str(reason)) from None
    return test_foreign(version, machine, wheel, wheels, source, reference)


def free_threaded_check():
    """Compiles the module against 3.14's headers as a free-threaded CPython sees them
    (Py_GIL_DISABLED) and checks that it declares it needs no GIL. No free-threaded CPython
    can be had here to run it."""
    include = foreign.include_dirs("3.14", "x86_64", ROOT / "build" / "wheels")
    objects = WORK / "free-threaded"
    objects.mkdir(exist_ok=True)
    for source in ("tamselpython.cpp", "boundary.cpp", "str_buffer.cpp"):
        done = subprocess.run(["c++", "-std=c++20", "-O1", "-Wall", "-Wextra", "-Werror", "-DPy_GIL_DISABLED=1",
                               *[f"-I{d}" for d in include], f"-I{ROOT / 'src'}", f"-I{ROOT / 'module'}", "-c",
                               ROOT / "module" / source, "-o", objects / (source + ".o")], capture_output=True, text=True)
        if done.returncode != 0:
            raise Failed(f"compiling {source} for a free-threaded 3.14 failed:\n{done.stderr[-4000:]}")
    undefined = subprocess.run(["nm", "-u", objects / "tamselpython.cpp.o"], capture_output=True, text=True).stdout
    if "PyUnstable_Module_SetGIL" not in undefined:
        raise Failed("the module built for a free-threaded 3.14 does not call PyUnstable_Module_SetGIL")
    return "compiled against 3.14's headers with Py_GIL_DISABLED; declares Py_MOD_GIL_NOT_USED (not run: no such CPython here)"


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--wheels", default=str(ROOT / "dist"), help="where the wheels are")
    parser.add_argument("--jobs", type=int, default=2, help="versions tested at once")
    parser.add_argument("--arm64", choices=("one", "all", "none"), default="one",
                        help="which aarch64 wheels run under emulation (one: CPython %s)" % ONE_ARM64[0])
    args = parser.parse_args()
    WORK.mkdir(parents=True, exist_ok=True)
    found = pythons.found()
    lines, jobs = {}, {}

    def wheel_for(version, machine):
        tag = version.replace(".", "")
        return next(iter(sorted(Path(args.wheels).glob(f"*-cp{tag}-cp{tag}-*_{machine}.whl"))), None)

    wanted = [(v, foreign.HERE) for v in pythons.VERSIONS]
    wanted += [t for t in foreign.TARGETS if t[1] != foreign.HERE and
               {"one": t == ONE_ARM64, "all": True, "none": False}[args.arm64]]
    # The wheels tested in roots go first: the emulated one takes longest, and a root may have
    # to be made before it.
    in_roots = [t for t in wanted if not (t[1] == foreign.HERE and found.get(t[0]))]
    source = sdist_tree(args.wheels) if in_roots else None
    with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
        for version, machine in in_roots + [t for t in wanted if t not in in_roots]:
            wheel, key = wheel_for(version, machine), f"{version} {machine}"
            if wheel is None:
                lines[key] = "skipped: no wheel was built for it (make wheels says why)"
            elif machine == foreign.HERE and found.get(version):
                jobs[key] = (wheel.name, pool.submit(test_native, version, found[version], wheel))
            elif (version, machine) not in roots.PYTHONS:
                lines[key] = "skipped: no interpreter here"
            else:
                reference = reference_site(args.wheels) if machine != foreign.HERE else None
                jobs[key] = (wheel.name, pool.submit(test_in_root, version, machine, wheel, args.wheels,
                                                     source, reference))
        failed = False
        print("CPython         wheel tested in an environment of its own")
        for version, machine in wanted:
            key = f"{version} {machine}"
            if key in lines:
                print(f"{key:<15} {lines[key]}")
                continue
            name, job = jobs[key]
            try:
                print(f"{key:<15} {name}: {job.result()}")
            except Skipped as reason:
                print(f"{key:<15} skipped: {reason}")
            except (Failed, roots.Unavailable, RuntimeError) as failure:
                failed = True
                print(f"{key:<15} {name}: FAILED\n{failure}")
    try:
        print(f"{'3.14t ' + foreign.HERE:<15} {free_threaded_check()}")
    except roots.Unavailable as reason:
        print(f"{'3.14t ' + foreign.HERE:<15} skipped: {reason}")
    except Failed as failure:
        failed = True
        print(f"{'3.14t ' + foreign.HERE:<15} FAILED\n{failure}")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
