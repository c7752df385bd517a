"""Tests each wheel that packaging/wheels.py built in a fresh virtual environment of its own
CPython: the module's own tests (boundary, errors, properties, threads, memory, hostile
input) and tamsel on the example outline. Prints which versions ran and which were absent;
exits with 1 if any failed. An environment is made again only when its wheel changed.

    python packaging/matrix.py [--wheels dist] [--jobs 2]
"""

import argparse
import concurrent.futures
import hashlib
import os
import shutil
import subprocess
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))

import pythons  # noqa: E402

ROOT = Path(__file__).resolve().parents[1]
WORK = ROOT / "build" / "matrix"
EXAMPLE = ROOT / "examples" / "notes.org"
MODULE_TESTS = ["test_module.py", "test_boundary.py", "test_properties.py", "test_hostile.py"]
TEST_TOOLS = ["pytest>=7", "hypothesis>=6", "html5lib>=1.1"]
# The type stubs are checked by mypy in the whole suite, on the default Python; here that test
# would cost each environment mypy's install and a cold run.
LEFT_TO_THE_SUITE = "not type_checkers"


class Failed(Exception):
    pass


def step(what, *args, **kwargs):
    """Runs a command; on failure raises what it printed, under the name of the step."""
    done = subprocess.run([str(a) for a in args], capture_output=True, text=True, **kwargs)
    if done.returncode != 0:
        raise Failed(f"{what} failed:\n{done.stdout}{done.stderr}")
    return done


def test_wheel(version, interpreter, wheel):
    """Installs `wheel` into a new environment of `interpreter` and tests it there; returns a
    line for the table, or raises Failed."""
    start = time.monotonic()
    env = WORK / f"venv-{version}"
    python = env / "bin" / "python"
    installed = env / "wheel.sha256"
    digest = hashlib.sha256(Path(wheel).read_bytes()).hexdigest()
    if not python.exists() or not installed.exists() or installed.read_text() != digest:
        shutil.rmtree(env, ignore_errors=True)
        step("making the environment", interpreter, "-m", "venv", env)
        step("installing the wheel", python, "-m", "pip", "install", "-q", wheel, *TEST_TOOLS)
        installed.write_text(digest)
    # The test-only extension that fails on purpose, built for this Python.
    probe = WORK / f"probe-{version}"
    step("configuring the probe", "cmake", "-S", ROOT, "-B", probe, "-DTAMSEL_PROBE=ON", "-DTAMSEL_CLI=OFF",
         f"-DPython_EXECUTABLE={python}")
    step("building the probe", "cmake", "--build", probe, "--target", "tamsel_probe")
    env_vars = dict(os.environ, TAMSEL_PROBE_DIR=str(probe / "tests" / "python" / "probe"))
    tests = step("the module's tests", python, "-m", "pytest", "-q", "-p", "no:cacheprovider", "-k", LEFT_TO_THE_SUITE,
                 *[ROOT / "tests" / "python" / name for name in MODULE_TESTS], env=env_vars, cwd=WORK)
    summary = tests.stdout.strip().splitlines()[-1]
    converted = step("tamsel on the example", env / "bin" / "tamsel", EXAMPLE).stdout
    expected = step("parse_string on the example", python, "-c",
                    "import sys, tamselpython; sys.stdout.write(tamselpython.parse_string(open(sys.argv[1], encoding='utf-8').read()))",
                    EXAMPLE).stdout
    if converted != expected:
        raise Failed("tamsel on the example wrote other bytes than parse_string returns")
    return f"{summary}; tamsel on the example as parse_string ({time.monotonic() - start:.0f} s)"


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--wheels", default=str(ROOT / "dist"), help="where the wheels are")
    parser.add_argument("--jobs", type=int, default=2, help="versions tested at once")
    args = parser.parse_args()
    WORK.mkdir(parents=True, exist_ok=True)
    found = pythons.found()
    jobs = {}
    with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
        for version, interpreter in found.items():
            wheels = sorted(Path(args.wheels).glob(f"*-cp{version.replace('.', '')}-*.whl"))
            if interpreter and wheels:
                jobs[version] = (wheels[0].name, pool.submit(test_wheel, version, interpreter, wheels[0]))
    failed = False
    print("CPython  wheel tested in a fresh environment")
    for version in found:
        if version not in jobs:
            print(f"{version:<8} absent" + (" (no interpreter)" if found[version] is None else " (no wheel)"))
            continue
        name, job = jobs[version]
        try:
            print(f"{version:<8} {name}: {job.result()}")
        except Failed as failure:
            failed = True
            print(f"{version:<8} {name}: FAILED\n{failure}")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
