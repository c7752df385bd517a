"""How long a site with links between notes, tag pages and backlinks takes to build, against
the build of an earlier tamsel that wrote pages that led nowhere (BASELINE, a program), on
the same tree, in turns: a first run, a run with nothing changed, and a run after one note
changed; each with its peak memory. The tree is as irregular as real notes: titles, some of
them not ASCII, two to eight headings a note at levels one to four, links to notes in
other folders (some to notes that do not exist), hashtags from a few hundred, in two cases
now and then, and headings that make no item. Then, with --watch on the same tree, the time
from a note's save to its page's being written, over 20 saves.

    python bench/site_links.py --baseline PATH [--notes 1000,100000] [--repeats 3] [--tamsel PATH]
"""

import argparse
import os
import random
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
WORDS = "garden seeds roof books plan notes week house tea bread music walk code paper idea list".split()
TITLES = ["Café notes", "Übersicht", "Garden plan", "Reading list", "日記", "Projects", "Ideas", "Groceries"]


def make_tree(folder, notes, seed=7):
    rng = random.Random(seed)
    tags = [f"{rng.choice(WORDS)}{n}" for n in range(300)]
    names = [f"{n // 100:04d}/{rng.choice(WORDS)}{n:06d}.org" for n in range(notes)]
    for n, name in enumerate(names):
        lines = []
        if rng.random() < 0.7:
            lines.append(f"#+TITLE: {rng.choice(TITLES)} {n}")
        for _ in range(rng.randint(2, 8)):
            level = rng.choice([1, 1, 2, 2, 3, 4])
            words = " ".join(rng.choice(WORDS) for _ in range(rng.randint(1, 6)))
            if rng.random() < 0.3:
                other = rng.choice(names) if rng.random() < 0.95 else "0000/gone.org"
                target = os.path.relpath(other, os.path.dirname(name))
                words += f" [[file:{target}][{rng.choice(WORDS)}]]" if rng.random() < 0.5 else f" [[{target}]]"
            for _ in range(rng.choice([0, 0, 1, 2])):
                tag = rng.choice(tags)
                words += " #" + (tag.capitalize() if rng.random() < 0.05 else tag)
            if rng.random() < 0.03:
                words += "!"  # a character the grammar does not allow: no item
            lines.append("*" * level + " " + words)
            lines.append("Some body text, " + " ".join(rng.choice(WORDS) for _ in range(8)))
        path = folder / name
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_text("\n".join(lines) + "\n", encoding="utf-8")
    past = time.time() - 10
    for path in folder.rglob("*.org"):
        os.utime(path, (past, past))
    return names


def timed(command):
    """Seconds and peak memory (MB) of `command`."""
    os.sync()
    start = time.perf_counter()
    done = subprocess.run(["/usr/bin/time", "-f", "%M", *map(str, command)], capture_output=True)
    seconds = time.perf_counter() - start
    if done.returncode != 0:
        sys.exit(f"{command}: {done.stderr.decode()}")
    return seconds, int(done.stderr.decode().split()[-1]) / 1024


def measure(programs, notes, repeats, work):
    tree = work / "tree"
    shutil.rmtree(work, ignore_errors=True)
    names = make_tree(tree, notes)
    changed = tree / names[len(names) // 2]
    runs = {(label, kind): [] for label in programs for kind in ("first run", "nothing changed", "one note changed")}
    for repeat in range(repeats):
        for label, program in programs.items():
            site = work / f"site-{label}"
            shutil.rmtree(site, ignore_errors=True)
            time.sleep(0.05)
            command = [program, tree, "-d", site, "--page", "--index"]
            runs[label, "first run"].append(timed(command))
            runs[label, "nothing changed"].append(timed(command))
            with open(changed, "a", encoding="utf-8") as f:
                f.write(f"* one more [[../0000/{Path(names[0]).name}]] #{label}{repeat}\n")
            time.sleep(0.02)
            runs[label, "one note changed"].append(timed(command))
    return runs


def watch_latency(tamsel, notes, work, saves=20):
    """The median time from a save to its page's being written, under --watch."""
    tree = work / "tree"
    site = work / "site-watch"
    shutil.rmtree(site, ignore_errors=True)
    names = sorted(str(p.relative_to(tree)) for p in tree.rglob("*.org"))
    watching = subprocess.Popen([tamsel, tree, "-d", site, "--page", "--index", "--watch"], stderr=subprocess.PIPE)
    for line in watching.stderr:
        if b"watching for changes" in line:
            break
    rng = random.Random(3)
    latencies = []
    try:
        for save in range(saves):
            name = rng.choice(names)
            page = site / (name[: -len(".org")] + ".html")
            before = page.stat().st_mtime_ns
            with open(tree / name, "a", encoding="utf-8") as f:
                f.write(f"* saved {save}\n")
            start = time.perf_counter()
            while page.stat().st_mtime_ns == before:
                time.sleep(0.0005)
            latencies.append(time.perf_counter() - start)
            # The rest of the build (the index, the record) before the next save.
            while True:
                line = watching.stderr.readline()
                if b": wrote " in line or not line:
                    break
    finally:
        watching.terminate()  # Ctrl-C is ignored where this runs in the background
        watching.wait()
    return statistics.median(latencies), max(latencies)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--notes", default="1000,100000")
    parser.add_argument("--repeats", type=int, default=3)
    parser.add_argument("--tamsel", default=shutil.which("tamsel") or str(ROOT / "build" / "dev" / "tools" / "tamsel"))
    parser.add_argument("--baseline", required=True, help="the tamsel to compare with")
    parser.add_argument("--work", default=None, help="a folder on the disk to measure (default: a temporary one)")
    args = parser.parse_args()
    programs = {"links": args.tamsel, "before": args.baseline}
    work_root = Path(args.work) if args.work else Path(tempfile.mkdtemp(prefix="tamsel-bench-", dir=ROOT / "build"))
    print(f"{'notes':>7}  {'run':<17} {'with links':>11} {'before':>8} {'ratio':>6} {'peak MB':>8} {'before':>7}")
    for notes in map(int, args.notes.split(",")):
        work = work_root / str(notes)
        runs = measure(programs, notes, args.repeats, work)
        for kind in ("first run", "nothing changed", "one note changed"):
            links = statistics.median(s for s, _ in runs["links", kind])
            before = statistics.median(s for s, _ in runs["before", kind])
            peak = max(m for _, m in runs["links", kind])
            peak_before = max(m for _, m in runs["before", kind])
            print(f"{notes:>7}  {kind:<17} {links:>10.3f}s {before:>7.3f}s {links / before:>6.2f} {peak:>8.0f} {peak_before:>7.0f}", flush=True)
        nothing = statistics.median(s for s, _ in runs["links", "nothing changed"])
        one = statistics.median(s for s, _ in runs["links", "one note changed"])
        print(f"{notes:>7}  one note changed / nothing changed, with links: {one / nothing:.2f}")
        median, worst = watch_latency(args.tamsel, notes, work)
        print(f"{notes:>7}  --watch: a save's page written after {median * 1000:.0f} ms (median of 20; the slowest {worst * 1000:.0f} ms)", flush=True)
    shutil.rmtree(work_root, ignore_errors=True)


if __name__ == "__main__":
    main()
