"""How long `tamsel -d` takes to write a tree of small outlines durably: new; again with
nothing changed (its record says every output is up to date, so it reads no input); again
with one input changed; and again with every input changed. Against `cp -r` of the same
files followed by `sync`, the floor of writing that many files so that they survive a crash
(sync flushes everything, where tamsel waits on its own files alone), and `rsync -a` of them,
new and again with nothing changed, the tool a tree is usually mirrored with. Runs are
interleaved, each after a sync, so that one run's write-back does not fall into the next.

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
    tree, out, copy, mirror = work / "tree", work / "out", work / "copy", work / "mirror"
    shutil.rmtree(work, ignore_errors=True)
    make_tree(tree, files)
    one = tree / "0000" / "note000000.org"
    runs = {name: [] for name in ("new", "again", "one changed", "changed", "cp -r + sync", "rsync -a + sync", "rsync again")}
    for repeat in range(repeats):
        # An input written within the tick of the clock a run starts in is read again by the
        # next run: the first run starts a tick after the tree was written.
        time.sleep(0.05)
        shutil.rmtree(out, ignore_errors=True)
        runs["new"].append(timed([tamsel, tree, "-d", out]))
        runs["again"].append(timed([tamsel, tree, "-d", out]))
        with open(one, "a", encoding="utf-8") as f:
            f.write(f"* one more {repeat}\n")
        runs["one changed"].append(timed([tamsel, tree, "-d", out]))
        make_tree(tree, files, first=f"* notes {repeat}\n")  # every output changes
        runs["changed"].append(timed([tamsel, tree, "-d", out]))
        shutil.rmtree(copy, ignore_errors=True)
        runs["cp -r + sync"].append(timed(["sh", "-c", f'cp -r "{tree}" "{copy}" && sync']))
        shutil.rmtree(mirror, ignore_errors=True)
        runs["rsync -a + sync"].append(timed(["sh", "-c", f'rsync -a "{tree}/" "{mirror}" && sync']))
        runs["rsync again"].append(timed(["rsync", "-a", f"{tree}/", str(mirror)]))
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
    names = ("new", "again", "one changed", "changed", "cp -r + sync", "rsync -a + sync", "rsync again")
    print(f"  {'files':>7}" + "".join(f"  {name:>15}" for name in names) + "  again/new  new/cp")
    for files in (int(n) for n in args.files.split(",")):
        best = measure(args.tamsel, files, args.repeats, work)
        print(f"  {files:>7}" + "".join(f"  {best[name]:>13.2f} s" for name in names)
              + f"  {best['again'] / best['new']:>9.3f}  {best['new'] / best['cp -r + sync']:>6.2f}", flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
