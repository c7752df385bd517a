"""How long --check takes on a tree of notes in each output format, against the text of an
earlier tamsel that had only it (BASELINE, a program), in turns on the same tree, medians of
--repeats, each with its peak memory. The tree is that of site_links.py (irregular notes,
findings of every kind, links to notes that are not there), a tenth of its notes with
suppressions, some of them stale. What each run writes goes to a file, as a CI job's log.

    python bench/check_formats.py --baseline PATH [--notes 100000] [--repeats 3] [--tamsel PATH]
"""

import argparse
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))

from site_links import make_tree  # noqa: E402

ROOT = Path(__file__).resolve().parent.parent
FORMATS = ["text", "json", "json-lines", "github", "sarif"]


def add_suppressions(tree, names):
    for n, name in enumerate(names):
        if n % 10 == 0:
            with open(tree / name, "a", encoding="utf-8") as f:
                f.write("#+TAMSEL_IGNORE: W301\n# tamsel: ignore E102\n**** kept deep\n" if n % 20 == 0
                        else "# tamsel: ignore E101\n* fine\n")


def timed(command, out):
    """Seconds and peak memory (MB) of `command`, its output to the file `out`."""
    start = time.perf_counter()
    with open(out, "wb") as sink:
        done = subprocess.run(["/usr/bin/time", "-o", f"{out}.time", "-f", "%M", *map(str, command)],
                              stdout=sink, stderr=sink)
    seconds = time.perf_counter() - start
    if done.returncode not in (0, 1):
        sys.exit(f"{command}: status {done.returncode}")
    return seconds, int(Path(f"{out}.time").read_text().split()[-1]) / 1024


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--notes", type=int, default=100_000)
    parser.add_argument("--repeats", type=int, default=3)
    parser.add_argument("--tamsel", default=shutil.which("tamsel") or str(ROOT / "build" / "dev" / "tools" / "tamsel"))
    parser.add_argument("--baseline", required=True, help="the tamsel whose text output to compare with")
    args = parser.parse_args()
    work = Path(tempfile.mkdtemp(prefix="tamsel-check-bench-", dir=ROOT / "build"))
    try:
        tree = work / "tree"
        names = make_tree(tree, args.notes)
        add_suppressions(tree, names)
        runs = {kind: [] for kind in ["before", *FORMATS]}
        for _ in range(args.repeats):
            for kind in runs:
                program = args.baseline if kind == "before" else args.tamsel
                formats = [] if kind == "before" else ["--output-format", kind]
                runs[kind].append(timed([program, "--check", tree, *formats], work / f"out-{kind}"))
        lines = {kind: (work / f"out-{kind}").read_bytes().count(b"\n") for kind in runs}
        before = statistics.median(s for s, _ in runs["before"])
        print(f"--check on {args.notes} notes, medians of {args.repeats}, in turns")
        print(f"{'format':<12} {'seconds':>8} {'ratio':>6} {'peak MB':>8} {'lines out':>10}")
        for kind, measured in runs.items():
            seconds = statistics.median(s for s, _ in measured)
            peak = max(m for _, m in measured)
            label = "text, before" if kind == "before" else kind
            print(f"{label:<12} {seconds:>7.3f}s {seconds / before:>6.2f} {peak:>8.0f} {lines[kind]:>10}", flush=True)
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
