"""Converts a folder of outlines on a Dask cluster, as `tamsel FOLDER -d OUT` does on one
machine: every *.org file below FOLDER (hidden folders and files left out, and links to
folders not followed) becomes OUT/<its path below FOLDER>.html, notes.org becoming
notes.html, with the same bytes tamsel writes.

    python examples/cluster.py NOTES OUT                      # on this machine's cores
    python examples/cluster.py NOTES OUT --page [--css URL]
    python examples/cluster.py NOTES OUT --scheduler tcp://scheduler:8786

The workers read and write the files themselves, each calling tamselpython.parse_string,
so each needs tamselpython installed and must see NOTES and OUT at the same paths (a
shared filesystem). Files go to the workers in batches, so a tree of many small outlines
costs few round trips. An output is written to a temporary file, flushed and renamed into
place: a failed or interrupted run leaves every existing output whole.
"""

import argparse
import os
import sys
import tempfile
from pathlib import Path

import dask.bag
from dask.distributed import Client, LocalCluster

PAGES = Path(__file__).resolve().parent.parent / "tools"  # tamsel's page and stylesheet
BOM = b"\xef\xbb\xbf"
# As tamsel escapes a page title.
ENTITIES = {"&": "&amp;", "<": "&lt;", ">": "&gt;", "'": "&#39;", '"': "&quot;"}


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


def escaped(text):
    return "".join(ENTITIES.get(c, c) for c in text)


def style(css_url):
    """What stands for {style}: tamsel's stylesheet, or a link to the one at `css_url`."""
    if css_url:
        return f'<link rel="stylesheet" href="{escaped(css_url)}">'
    return "<style>\n" + (PAGES / "page.css").read_text(encoding="utf-8") + "</style>"


def page(template, fragment, title):
    """The page of tamsel's template around `fragment`, filled in one pass as tamsel does;
    `template` is (page.html, what stands for {style})."""
    html, style_element = template
    values = {"{title}": escaped(title), "{style}": style_element, "{fragment}": fragment}
    out, rest = [], html
    while (start := rest.find("{")) != -1:
        out.append(rest[:start])
        rest = rest[start:]
        name = next((name for name in values if rest.startswith(name)), None)
        out.append(values[name] if name else "{")
        rest = rest[len(name) if name else 1 :]
    out.append(rest)
    return "".join(out)


def write_replacing(target, data):
    """Writes `data` over `target` through a temporary file, keeping an old file's mode."""
    target.parent.mkdir(parents=True, exist_ok=True)
    try:
        mode = target.stat().st_mode & 0o7777
    except FileNotFoundError:
        umask = os.umask(0)
        os.umask(umask)
        mode = 0o666 & ~umask
    fd, temp = tempfile.mkstemp(dir=target.parent, prefix=f".{target.name}.")
    try:
        with os.fdopen(fd, "wb") as out:
            out.write(data)
            out.flush()
            os.fsync(out.fileno())
        os.chmod(temp, mode)
        os.replace(temp, target)
    except BaseException:
        os.unlink(temp)
        raise


def convert(job):
    """Runs on a worker: converts one outline; returns an error message, or None."""
    import tamselpython

    source, target, template = job
    try:
        data = Path(source).read_bytes()
        text = data[len(BOM) :].decode() if data.startswith(BOM) else data.decode()
        html = tamselpython.parse_string(text)
        if template is not None:
            html = page(template, html, Path(source).name)
        write_replacing(Path(target), html.encode())
    except (OSError, UnicodeDecodeError) as error:
        return f"{source}: {error}"
    return None


def convert_folder(client, folder, out, as_page=False, css_url=None, files_per_batch=64):
    """Converts every outline below `folder` into `out` on the cluster `client` speaks to;
    returns the error messages, in path order."""
    template = ((PAGES / "page.html").read_text(encoding="utf-8"), style(css_url)) if as_page else None
    jobs = [
        (str(Path(folder, relative)), str(Path(out, relative).with_suffix(".html")), template)
        for relative in outlines(folder)
    ]
    if not jobs:
        return []
    batches = max(1, len(jobs) // files_per_batch)
    results = client.compute(dask.bag.from_sequence(jobs, npartitions=batches).map(convert)).result()
    return [error for error in results if error is not None]


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("folder", help="the folder of outlines")
    parser.add_argument("out", help="the folder the HTML files are written to")
    parser.add_argument("--page", action="store_true", help="write complete HTML5 pages, as tamsel --page")
    parser.add_argument("--css", metavar="URL", help="link the pages to the stylesheet at URL, as tamsel --css")
    parser.add_argument("--scheduler", help="the address of a running Dask scheduler (default: a local cluster)")
    args = parser.parse_args()
    if args.scheduler:
        client = Client(args.scheduler)
    else:
        client = Client(LocalCluster(processes=True))
    with client:
        errors = convert_folder(client, args.folder, args.out, args.page or bool(args.css), args.css)
    for error in errors:
        print(f"cluster.py: error: {error}", file=sys.stderr)
    return 2 if errors else 0


if __name__ == "__main__":
    sys.exit(main())
