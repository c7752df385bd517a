"""Runs Python tests of the module under valgrind and fails on any memory error or leak whose
stack passes through this project's native code. Leaks and errors of the interpreter itself
are not ours to judge and are ignored.

usage: memcheck.py PYTHON [pytest arguments...]
"""

import os
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

OURS = ("tamsel", "boundary", "parse_file", "parse_string")


def ours(error):
    for frame in error.iter("frame"):
        where = " ".join((frame.findtext(tag) or "") for tag in ("obj", "fn", "file"))
        if any(name in where for name in OURS):
            return True
    return False


def main():
    python, *pytest_args = sys.argv[1:]
    with tempfile.TemporaryDirectory() as tmp:
        report = os.path.join(tmp, "valgrind.xml")
        env = dict(os.environ, PYTHONMALLOC="malloc")
        done = subprocess.run(
            ["valgrind", "--tool=memcheck", "--leak-check=full", "--show-leak-kinds=definite,indirect",
             "--errors-for-leak-kinds=definite,indirect", "--xml=yes", f"--xml-file={report}",
             python, "-m", "pytest", "-q", "-p", "no:cacheprovider", *pytest_args],
            env=env,
        )
        if done.returncode != 0:
            print(f"memcheck: the tests failed under valgrind (status {done.returncode})")
            return 1
        errors = [e for e in ET.parse(report).getroot().iter("error") if ours(e)]
    for error in errors:
        print(error.findtext("kind"), error.findtext("what") or error.findtext("xwhat/text"))
        for frame in list(error.iter("frame"))[:12]:
            print("   ", frame.findtext("fn"), frame.findtext("file") or frame.findtext("obj"), frame.findtext("line") or "")
    print(f"memcheck: {len(errors)} memory errors or leaks in native code of this project")
    return 1 if errors else 0


if __name__ == "__main__":
    sys.exit(main())
