"""How long `tamsel -d` takes to write a tree of small outlines durably: new, again over its
earlier outputs (which it leaves as they are), and over outputs that all change, against
`cp -r` of the same files followed by `sync`, the floor of writing that many files so that
they survive a crash (sync flushes everything, where tamsel waits on its own files alone).
Runs are interleaved, each after a sync, so that one run's write-back does not fall into the
next.

    python bench/durable.py [--files 1000,100000] [--repeats 3] [--tamsel PATH]
"""

import argparse
import os
import shutil
import subprocess
import sys
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
sys.path.insert(0, str(ROOT / "bench"))
import corpus  # noqa: E402

FILE_SIZE = 1000  # bytes of outline a file, about


def make_tree(folder, files, first="* notes\n"):
    """`files` outlines of about FILE_SIZE bytes, in folders of a hundred, each beginning
    with the line `first`."""
    text = corpus.generate("notes", files * FILE_SIZE, ascii=True)
    lines = text.splitlines(keepends=True)
    share = len(lines) / files
    for count in range(files):
        path = folder / f"{count // 100:04d}" / f"note{count:06d}.org"
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_text(first + "".join(lines[round(count * share):round((count + 1) * share)]), encoding="utf-8")


def timed(command):
    os.sync()
    start = time.perf_counter()
    subprocess.run(command, check=True, stdout=subprocess.DEVNULL)
    return time.perf_counter() - start


def measure(tamsel, files, repeats, work):
    tree, out, copy = work / "tree", work / "out", work / "copy"
    shutil.rmtree(work, ignore_errors=True)
    make_tree(tree, files)
    runs = {"new": [], "again": [], "changed": [], "cp -r + sync": []}
    for repeat in range(repeats):
        shutil.rmtree(out, ignore_errors=True)
        runs["new"].append(timed([tamsel, tree, "-d", out]))
        runs["again"].append(timed([tamsel, tree, "-d", out]))
        make_tree(tree, files, first=f"* notes {repeat}\n")  # every output changes
        runs["changed"].append(timed([tamsel, tree, "-d", out]))
        shutil.rmtree(copy, ignore_errors=True)
        runs["cp -r + sync"].append(timed(["sh", "-c", f'cp -r "{tree}" "{copy}" && sync']))
    shutil.rmtree(work, ignore_errors=True)
    return {name: min(times) for name, times in runs.items()}


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--files", default="1000,100000", help="tree sizes, comma-separated")
    parser.add_argument("--repeats", type=int, default=3)
    parser.add_argument("--tamsel", default=str(Path(sys.executable).with_name("tamsel")))
    parser.add_argument("--work", default=str(ROOT / "build" / "durable"),
                        help="the folder to write in (removed after), on the filesystem to measure")
    args = parser.parse_args()
    work = Path(args.work)
    print("tamsel -d on small outlines (about 1 KB), best of", args.repeats, "interleaved runs")
    print(f"  {'files':>7}  {'new':>9}  {'again':>9}  {'changed':>9}  {'cp -r + sync':>12}"
          "  again/new  changed/new  new/cp")
    for files in (int(n) for n in args.files.split(",")):
        best = measure(args.tamsel, files, args.repeats, work)
        new, again, changed, floor = best["new"], best["again"], best["changed"], best["cp -r + sync"]
        print(f"  {files:>7}  {new:>7.2f} s  {again:>7.2f} s  {changed:>7.2f} s  {floor:>10.2f} s"
              f"  {again / new:>9.2f}  {changed / new:>11.2f}  {new / floor:>6.2f}", flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
