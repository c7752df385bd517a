"""Converts a folder of outlines on a Dask cluster, as `tamsel FOLDER -d OUT` does on one
machine: every *.org file below FOLDER (hidden folders and files left out, and links to
folders not followed) becomes OUT/<its path below FOLDER>.html, notes.org becoming
notes.html, with the same bytes tamsel writes.

    pip install 'tamselpython[cluster]'                       # the module, tamsel and Dask
    python examples/cluster.py NOTES OUT                      # on this machine's cores
    python examples/cluster.py NOTES OUT --page [--css URL]
    python examples/cluster.py NOTES OUT --scheduler tcp://scheduler:8786

The files go to the workers in batches, so a tree of many small outlines costs few round
trips, and each worker converts its batch with the `tamsel` command that tamselpython
installs beside its Python: the pages, their titles and the safe replacing of outputs are
tamsel's own. So each worker needs tamselpython installed and must see NOTES and OUT at the
same paths (a shared filesystem).

Runs of one folder take turns on its record (tamsel waits for another writing into the same
folder), so a second run with nothing changed converts nothing.

With --page, each of those runs is a site of its own, as tamsel makes of the files it is
given: the links, tag pages and "Linked from" lists of a page reach the notes of its batch,
which lie in one folder. A site linked across the whole tree is `tamsel NOTES -d OUT --page`
on one machine, which reads every note before it writes a page.
"""

import argparse
import os
import shutil
import subprocess
import sys
from pathlib import Path

try:
    import dask.bag
    from dask.distributed import Client, LocalCluster
except ImportError:
    sys.exit("cluster.py: error: Dask is not installed: pip install 'tamselpython[cluster]'")


def outlines(folder):
    """The outlines below `folder` as paths relative to it, in sorted order."""
    found = []
    for below, folders, files in os.walk(folder):
        folders[:] = [name for name in folders if not name.startswith(".")]
        for name in files:
            path = Path(below, name)
            if name.endswith(".org") and not name.startswith(".") and path.is_file():
                found.append(str(path.relative_to(folder)))
    return sorted(found, key=os.fsencode)


def convert(batch):
    """Runs on a worker: converts a batch of outlines with tamsel, one run for the files of
    each folder; returns tamsel's error messages."""
    folder, out, relatives, options = batch
    tamsel = shutil.which("tamsel", path=str(Path(sys.executable).parent)) or shutil.which("tamsel")
    if tamsel is None:
        return ["tamsel: not found beside this worker's Python; install tamselpython there"]
    by_folder = {}
    for relative in relatives:
        by_folder.setdefault(os.path.dirname(relative), []).append(os.path.join(folder, relative))
    errors = []
    for below, files in by_folder.items():
        done = subprocess.run([tamsel, "-d", os.path.join(out, below), *options, "--", *files], capture_output=True, text=True)
        # Notes (a folder's record of an earlier run not used, say) and the count of headings
        # that make no item are no errors.
        lines = done.stderr.splitlines()
        errors += [line.removeprefix("tamsel: error: ") for line in lines if line.startswith("tamsel: error: ")]
    return errors


def convert_folder(client, folder, out, as_page=False, css_url=None, files_per_batch=64):
    """Converts every outline below `folder` into `out` on the cluster `client` speaks to;
    returns the error messages, in path order."""
    options = (["--page"] if as_page else []) + (["--css", css_url] if css_url else [])
    found = outlines(folder)
    batches = [(str(folder), str(out), found[at : at + files_per_batch], options) for at in range(0, len(found), files_per_batch)]
    if not batches:
        return []
    results = client.compute(dask.bag.from_sequence(batches, npartitions=len(batches)).map(convert)).result()
    return [error for errors in results for error in errors]


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("folder", help="the folder of outlines")
    parser.add_argument("out", help="the folder the HTML files are written to")
    parser.add_argument("--page", action="store_true", help="write complete HTML5 pages, as tamsel --page")
    parser.add_argument("--css", metavar="URL", help="link the pages to the stylesheet at URL, as tamsel --css")
    parser.add_argument("--scheduler", help="the address of a running Dask scheduler (default: a local cluster)")
    parser.add_argument("--timeout", type=float, default=10, help="seconds to wait for the scheduler (default 10)")
    args = parser.parse_args()
    # What tamsel refuses, refused the same way, before any worker is asked.
    if args.css and not args.page:
        parser.error("--css requires --page")
    if not os.path.isdir(args.folder):
        reason = "not a folder" if os.path.exists(args.folder) else "cannot open: No such file or directory"
        print(f"cluster.py: error: {args.folder}: {reason}", file=sys.stderr)
        return 2
    if args.scheduler:
        try:
            client = Client(args.scheduler, timeout=args.timeout)
        except (OSError, TimeoutError) as error:
            print(f"cluster.py: error: {args.scheduler}: the scheduler could not be reached ({error})", file=sys.stderr)
            return 2
    else:
        client = Client(LocalCluster(processes=True))
    with client:
        errors = convert_folder(client, args.folder, args.out, args.page, args.css)
    for error in errors:
        print(f"cluster.py: error: {error}", file=sys.stderr)
    return 2 if errors else 0


if __name__ == "__main__":
    sys.exit(main())
