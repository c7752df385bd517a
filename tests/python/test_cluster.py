"""The cluster example, on a local Dask cluster of two worker processes, against tamsel -d."""

import subprocess
import sys
from pathlib import Path

import pytest
from dask.distributed import LocalCluster

pytestmark = pytest.mark.slow

ROOT = Path(__file__).resolve().parents[2]
TAMSEL = Path(sys.executable).with_name("tamsel")


@pytest.fixture(scope="module")
def scheduler():
    with LocalCluster(n_workers=2, threads_per_worker=1, processes=True, dashboard_address=None) as cluster:
        yield cluster.scheduler_address


def files_below(folder):
    """The outputs below `folder`; each tamsel run keeps its record in the folder it writes
    into, which the cluster's runs, one a folder, do folder by folder."""
    return {str(p.relative_to(folder)): p.read_bytes() for p in sorted(folder.rglob("*")) if p.is_file() and p.name != ".tamsel-record"}


@pytest.mark.parametrize("page", [[], ["--page"], ["--page", "--css", "/site.css?v=2&x"]], ids=["fragments", "pages", "linked-css"])
def test_the_cluster_writes_what_tamsel_writes(tmp_path, scheduler, page):
    notes = tmp_path / "notes"
    for relative, text in {
        "a.org": (ROOT / "examples" / "notes.org").read_text(encoding="utf-8"),
        "sub/b.org": "\ufeff* with a byte-order mark [[x]]\n",
        "sub/deeper/Q&A's <\"c\">.org": "** C #t\n*** D\n",
        "sub/.hidden/e.org": "* hidden\n",
        "readme.txt": "* no outline\n",
    }.items():
        (notes / relative).parent.mkdir(parents=True, exist_ok=True)
        (notes / relative).write_text(text, encoding="utf-8")
    for _ in range(150):  # enough files for several batches
        (notes / "many" / f"n{_:03d}.org").parent.mkdir(exist_ok=True)
        (notes / "many" / f"n{_:03d}.org").write_text(f"* note {_}\n** sub [[n{_}]]\n")

    by_cluster = tmp_path / "by-cluster"
    done = subprocess.run(
        [sys.executable, str(ROOT / "examples" / "cluster.py"), str(notes), str(by_cluster), "--scheduler", scheduler, *page],
        capture_output=True, text=True, timeout=300,
    )
    assert done.returncode == 0, done.stderr
    by_tamsel = tmp_path / "by-tamsel"
    if not page:
        assert subprocess.run([str(TAMSEL), str(notes), "-d", str(by_tamsel)], timeout=60).returncode == 0
    else:
        # Pages link within the batch of their folder, as tamsel links the files it is given.
        folders = {}
        for path in sorted(notes.rglob("*.org")):
            if ".hidden" not in path.parts:
                folders.setdefault(path.parent.relative_to(notes), []).append(str(path))
        for below, files in folders.items():
            assert subprocess.run([str(TAMSEL), "-d", str(by_tamsel / below), *page, "--", *files], timeout=60).returncode == 0

    cluster_files, tamsel_files = files_below(by_cluster), files_below(by_tamsel)
    assert len([name for name in tamsel_files if "tags" not in Path(name).parts]) == 153 and "sub/deeper/Q&A's <\"c\">.html" in tamsel_files
    assert cluster_files == tamsel_files
    # The batches of one folder took turns and kept each other's record: run again with
    # nothing changed, the cluster writes nothing, the records included.
    stamps = {p: p.stat().st_mtime_ns for p in by_cluster.rglob("*") if p.is_file()}
    again = subprocess.run(
        [sys.executable, str(ROOT / "examples" / "cluster.py"), str(notes), str(by_cluster), "--scheduler", scheduler, *page],
        capture_output=True, text=True, timeout=300,
    )
    assert again.returncode == 0, again.stderr
    assert {p: p.stat().st_mtime_ns for p in by_cluster.rglob("*") if p.is_file()} == stamps


def cluster(*args):
    return subprocess.run([sys.executable, str(ROOT / "examples" / "cluster.py"), *map(str, args)],
                          capture_output=True, text=True, timeout=300)


def test_the_cluster_refuses_what_tamsel_refuses(tmp_path):
    outline = tmp_path / "notes.org"
    outline.write_text("* a\n")
    for args, message in [
        ([tmp_path / "missing", tmp_path / "out"], f"{tmp_path}/missing: cannot open: No such file or directory"),
        ([outline, tmp_path / "out"], f"{outline}: not a folder"),
        ([tmp_path, tmp_path / "out", "--css", "x.css"], "--css requires --page"),
    ]:
        done = cluster(*args)
        assert (done.returncode, done.stderr.splitlines()[-1]) == (2, f"cluster.py: error: {message}")
        assert not (tmp_path / "out").exists()


def test_a_file_that_is_not_utf8_is_placed_as_tamsel_places_it(tmp_path, scheduler):
    notes = tmp_path / "notes"
    notes.mkdir()
    (notes / "good.org").write_text("* a\n")
    (notes / "bad.org").write_bytes(b"* ok\n* caf\xe9\n")
    done = cluster(notes, tmp_path / "out", "--scheduler", scheduler)
    assert done.returncode == 2
    assert done.stderr == f"cluster.py: error: {notes}/bad.org:2:6: not valid UTF-8 (byte 10 of the file)\n"
    assert (tmp_path / "out" / "good.html").exists() and not (tmp_path / "out" / "bad.html").exists()


def test_a_scheduler_that_cannot_be_reached_is_one_line_and_status_2(tmp_path):
    notes = tmp_path / "notes"
    notes.mkdir()
    # Nothing listens on port 1 of this machine.
    done = cluster(notes, tmp_path / "site", "--scheduler", "tcp://127.0.0.1:1", "--timeout", "2")
    assert done.returncode == 2
    assert done.stderr.startswith("cluster.py: error: tcp://127.0.0.1:1: the scheduler could not be reached (")
    assert len(done.stderr.splitlines()) == 1
