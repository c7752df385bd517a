"""How a site of many small notes is built against the floor
of what it must do, in turns, medians of REPEATS: a first run beside `cp -r` of the tree
followed by `sync` (writing that many files so that they survive a crash), and a run with
nothing changed and one after one note changed beside a `find` that stats both trees (looking
at that many files); each with its peak memory. With --baseline, an earlier tamsel (a program)
is timed in the same turns.

The notes are of one of two shapes (--shape): "roam", as an org-roam collection keeps them,
an ID in a property drawer, a title and a file tag, lines of text that link by ID, by path
and to the web, and two headings, one with its folder's tag and one with an id: link to the
next note; or "plain", a title and two headings (one with its folder's tag, one with a link
to the next note) and nothing else.

    python bench/site_floor.py [--notes 1000,100000,1000000] [--repeats 3] [--shape roam|plain]
                               [--tamsel PATH] [--baseline PATH] [--base-url URL]

tamsel is given --base-url (https://example.org/notes/ unless said), so that its runs write
the feed and the sitemap too; the baseline, which may not know the option, none.

A tree that the disk has no room or no inodes for is skipped, and said so; the baseline is
timed on trees of up to --baseline-notes notes (its first run of a million takes minutes).
"""

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
from concurrent.futures import ThreadPoolExecutor
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
# Bytes and inodes a note costs on the disk, at most: the note, its page, the copy, with
# their folders' shares, and the record's line.
NOTE_BYTES = 3 * 4096 + 400
NOTE_INODES = 3.1


def note_text(n, notes, shape):
    if shape == "plain":
        return f"#+TITLE: Note {n}\n* First of {n} #f{n // 100}\n* See [[file:note{(n + 1) % notes:07d}.org][the next]]\n"
    return (f":PROPERTIES:\n:ID: {n:08x}-5eed-4b1d-9a7e-{n:012x}\n:END:\n#+title: Note {n}\n#+filetags: :t{n % 50}:\n\n"
            f"Builds on [[id:{(n + 7) % notes:08x}-5eed-4b1d-9a7e-{(n + 7) % notes:012x}][the seventh after]] and\n"
            f"[[file:note{(n + 1) % notes:07d}.org][the next]], as [[https://example.org/{n}][the web]] says.\n"
            f"* First of {n} #f{n // 100}\n"
            f"* See [[id:{(n + 1) % notes:08x}-5eed-4b1d-9a7e-{(n + 1) % notes:012x}][the next]]\n"
            f"Some words of the body under it, as notes have.\n")


def make_tree(folder, notes, shape):
    for n in range(notes):
        sub = folder / f"{n // 100:05d}"
        if n % 100 == 0:
            sub.mkdir(parents=True)
        (sub / f"note{n:07d}.org").write_text(note_text(n, notes, shape), encoding="utf-8")
    # Stamped in the past: a run in the tick a note was written reads it again.
    past = time.time() - 10
    for path in folder.rglob("*.org"):
        os.utime(path, (past, past))


def remove_tree(path):
    """Removes the folder `path`, its parts on many threads: where the disk is told of every
    block freed (`discard`), removing a tree file by file takes many times longer than making it."""
    if not path.exists():
        return
    with ThreadPoolExecutor(32) as pool:
        list(pool.map(lambda part: shutil.rmtree(part) if part.is_dir() and not part.is_symlink() else part.unlink(),
                      list(path.iterdir())))
    path.rmdir()


def timed(command, shell=False):
    """Seconds and peak memory (MB) of `command`, after a sync."""
    os.sync()
    start = time.perf_counter()
    done = subprocess.run(["/usr/bin/time", "-f", "%M", *(["bash", "-c", command] if shell else map(str, command))],
                          stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    seconds = time.perf_counter() - start
    if done.returncode != 0:
        sys.exit(f"{command}: {done.stderr.decode()}")
    return seconds, int(done.stderr.decode().split()[-1]) / 1024


def room_for(work, notes):
    """Why the disk under `work` cannot hold a tree of `notes`, or None where it can."""
    disk = os.statvfs(work)
    if disk.f_bavail * disk.f_frsize < notes * NOTE_BYTES * 1.5:
        return f"{disk.f_bavail * disk.f_frsize / 1e9:.0f} GB free, {notes * NOTE_BYTES * 1.5 / 1e9:.0f} GB needed"
    if disk.f_favail and disk.f_favail < notes * NOTE_INODES * 1.2:
        return f"{disk.f_favail} inodes free, {int(notes * NOTE_INODES * 1.2)} needed"
    return None


def measure(programs, notes, repeats, work, shape, options):
    tree, copy = work / "tree", work / "copy"
    make_tree(tree, notes, shape)
    one = tree / f"{notes // 2 // 100:05d}" / f"note{notes // 2:07d}.org"
    runs = {}

    def add(label, kind, figure):
        runs.setdefault((label, kind), []).append(figure)

    for repeat in range(repeats):
        for label, program in programs.items():
            site = work / f"site-{label}"
            remove_tree(site)
            command = [program, tree, "-d", site, "--page", "--index", *options.get(label, ())]
            add(label, "first run", timed(command))
            add(label, "nothing changed", timed(command))
            with open(one, "a", encoding="utf-8") as f:
                f.write(f"* one more {label} {repeat}\n")
            add(label, "one note changed", timed(command))
        remove_tree(copy)
        os.sync()
        add("floor", "cp -r && sync", timed(f"cp -r '{tree}' '{copy}' && sync", shell=True))
        add("floor", "find of both trees", timed(["find", tree, work / f"site-{next(iter(programs))}", "-printf", r"%s %T@ %i\n"]))
    for folder in work.iterdir():
        remove_tree(folder)
    return runs


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--notes", default="1000,100000,1000000")
    parser.add_argument("--repeats", type=int, default=3)
    parser.add_argument("--shape", choices=("roam", "plain"), default="roam")
    parser.add_argument("--tamsel", default=str(ROOT / ".venv" / "bin" / "tamsel"))
    parser.add_argument("--baseline", help="an earlier tamsel, timed in the same turns")
    parser.add_argument("--baseline-notes", type=int, default=100000)
    parser.add_argument("--base-url", default="https://example.org/notes/",
                        help="tamsel's --base-url, for the feed and the sitemap ('' for none; the baseline is given none)")
    args = parser.parse_args()
    print(f"site of small notes ({args.shape}) against the floor, in turns; medians of", args.repeats)
    for notes in map(int, args.notes.split(",")):
        programs = {"tamsel": args.tamsel}
        if args.baseline and notes <= args.baseline_notes:
            programs["baseline"] = args.baseline
        with tempfile.TemporaryDirectory(prefix="tamsel-site-floor-", dir=os.environ.get("TMPDIR", "/tmp")) as work:
            work = Path(work)
            if why := room_for(work, notes):
                print(f"\n{notes:,} notes: skipped, the disk has no room for them ({why})")
                continue
            options = {"tamsel": ["--base-url", args.base_url]} if args.base_url else {}
            runs = measure(programs, notes, args.repeats, work, args.shape, options)
        median = {key: (statistics.median(s for s, _ in got), max(m for _, m in got)) for key, got in runs.items()}
        print(f"\n{notes:,} notes")
        print(f"  {'':10} {'run':18} {'seconds':>8} {'peak MB':>8}  against the floor")
        floors = {"first run": "cp -r && sync", "nothing changed": "find of both trees", "one note changed": "find of both trees"}
        for label in programs:
            for kind, floor in floors.items():
                seconds, memory = median[label, kind]
                ratio = seconds / median["floor", floor][0]
                print(f"  {label:10} {kind:18} {seconds:8.2f} {memory:8.0f}  {ratio:.2f}x {floor}")
        for floor in ("cp -r && sync", "find of both trees"):
            seconds, memory = median["floor", floor]
            print(f"  {'floor':10} {floor:18} {seconds:8.2f} {memory:8.0f}")


if __name__ == "__main__":
    main()
