"""Inputs crafted to cost more than linear time, each timed against an ordinary input of the
same size, in turns, medians of REPEATS; with --baseline, an earlier tamsel in the same turns:

- collide: one note of 40,000 links whose targets share a slot of the tables of places under
  the fixed hash they had before it was keyed (bench/collide.cpp finds them by brute force,
  a few seconds), built as a site; the ordinary note has as many links of other targets.
- tags: one heading of 16,000 hashtags, built as a site: the time and the bytes of the site.
- columns: --check of one line of 50 MB holding 100,000 links to notes that do not exist.
- watch: a --watch of a tree of 100,000 notes, all of them touched at once: the time from the
  touch to the line that says what the build wrote.

    python bench/hostile.py [--tamsel PATH] [--baseline PATH] [--repeats 3] [--cases collide,tags,columns,watch]
"""

import argparse
import os
import select
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
OUT = ROOT / "bench" / "out"


def colliding_targets(count):
    """`count` targets that collide under the old fixed hash, made once and kept in bench/out."""
    kept = OUT / f"colliding-{count}.txt"
    if not kept.exists():
        OUT.mkdir(parents=True, exist_ok=True)
        program = OUT / "collide"
        subprocess.run(["g++", "-O2", "-o", program, ROOT / "bench" / "collide.cpp"], check=True)
        # The lowest 16 bits alike: the table of 131,072 slots puts them in two runs.
        kept.write_text(subprocess.run([program, str(count), "16"], check=True, capture_output=True, text=True).stdout)
    return kept.read_text().split()


def run(command, timeout=3600):
    started = time.perf_counter()
    subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=timeout)
    return time.perf_counter() - started


def folder_bytes(folder):
    return sum(p.stat().st_size for p in Path(folder).rglob("*") if p.is_file())


def site_case(work, tamsel, hostile_text, ordinary_text):
    """Seconds to build a site of the one note, and the bytes it wrote: hostile, ordinary."""
    figures = []
    for kind, text in (("hostile", hostile_text), ("ordinary", ordinary_text)):
        notes = work / f"notes-{kind}"
        notes.mkdir(exist_ok=True)
        (notes / "a.org").write_text(text)
        site = work / f"site-{kind}"
        shutil.rmtree(site, ignore_errors=True)
        seconds = run([tamsel, notes, "-d", site, "--page", "--index"])
        figures.append((seconds, folder_bytes(site)))
        shutil.rmtree(site, ignore_errors=True)
    return figures


def collide(work, tamsel):
    targets = colliding_targets(40_000)
    hostile = "* " + " ".join(f"[[{t}]]" for t in targets) + "\n"
    ordinary = "* " + " ".join(f"[[t{n:07d}]]" for n in range(len(targets))) + "\n"
    return site_case(work, tamsel, hostile, ordinary)


def tags(work, tamsel):
    hostile = "* " + " ".join(f"#t{n}" for n in range(16_000)) + "\n"
    # As many bytes in 16,000 headings of a tag each.
    ordinary = "".join(f"* #t{n}\n" for n in range(16_000))
    return site_case(work, tamsel, hostile, ordinary)


def columns(work, tamsel):
    figures = []
    filler = "word " * 100
    for kind, link in (("hostile", "[[missing{n}.org][x]]"), ("ordinary", "[[https://example.org/{n}][x]]")):
        note = work / f"{kind}.org"
        with open(note, "w") as out:
            out.write("* ")
            for n in range(100_000):
                out.write(filler + link.format(n=n) + " ")
            out.write("\n")
        figures.append((run([tamsel, "--check", note]), note.stat().st_size))
        note.unlink()
    return figures


def watch(work, tamsel, notes=100_000):
    """Seconds from touching every note to the line that says what the build wrote, and to a
    second line after one note is touched (the ordinary case)."""
    tree = work / "tree"
    if not tree.exists():
        for n in range(notes):
            sub = tree / f"{n // 1000:03d}"
            if n % 1000 == 0:
                sub.mkdir(parents=True)
            (sub / f"n{n:06d}.org").write_text(f"* note {n}\n")
    site = work / "watched"
    shutil.rmtree(site, ignore_errors=True)
    process = subprocess.Popen([tamsel, tree, "-d", site, "--page", "--watch"], stderr=subprocess.PIPE, text=True)
    try:
        def line_after(action):
            started = time.perf_counter()
            action()
            while True:
                ready, _, _ = select.select([process.stderr], [], [], 3600)
                line = process.stderr.readline()
                if not ready or not line or ": wrote " in line or "nothing to write" in line:
                    return time.perf_counter() - started
        while "watching for changes" not in process.stderr.readline():
            pass
        everything = line_after(lambda: [os.utime(p) for p in tree.rglob("*.org")])
        one = line_after(lambda: os.utime(next(tree.rglob("*.org"))))
        return [(everything, notes), (one, 1)]
    finally:
        process.terminate()
        process.wait()
        shutil.rmtree(site, ignore_errors=True)


CASES = {"collide": collide, "tags": tags, "columns": columns, "watch": watch}


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--tamsel", default=shutil.which("tamsel") or str(ROOT / ".venv" / "bin" / "tamsel"))
    parser.add_argument("--baseline", help="an earlier tamsel, timed in the same turns")
    parser.add_argument("--repeats", type=int, default=3)
    parser.add_argument("--cases", default=",".join(CASES))
    args = parser.parse_args()
    programs = [("this build", args.tamsel)] + ([("baseline", args.baseline)] if args.baseline else [])
    work = Path(tempfile.mkdtemp(prefix="tamsel-hostile-"))
    try:
        print(f"{'case':<10}{'tamsel':<12}{'hostile s':>12}{'ordinary s':>12}{'ratio':>8}   sizes (bytes: site, note; notes)")
        for case in args.cases.split(","):
            results = {name: [] for name, _ in programs}
            for _ in range(args.repeats):
                for name, program in programs:
                    results[name].append(CASES[case](work, program))
            for name, _ in programs:
                hostile = statistics.median(r[0][0] for r in results[name])
                ordinary = statistics.median(r[1][0] for r in results[name])
                sizes = (results[name][0][0][1], results[name][0][1][1])
                print(f"{case:<10}{name:<12}{hostile:>12.3f}{ordinary:>12.3f}{hostile / ordinary:>8.1f}   {sizes[0]:,} / {sizes[1]:,}",
                      flush=True)
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
