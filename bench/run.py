"""Benchmark of tamselpython.parse_string against the floor of any str-to-str conversion and
against the tools people use for Org text today. Prints one table and writes it as JSON (and,
unless told not to, a plot).

Everything compared is measured in this run, on the same text:
- parse_string, in process: the first (cold) call, then best and median of warm repeats;
- the floor, s.encode("utf-8").decode("utf-8"), timed interleaved with parse_string;
- pandoc -f org -t html as a process, with its start-up on empty input reported beside it;
- org-python's to_html, in process;
- peak memory of one call in a child process, on whole corpora and on hostile single lines;
- the command line on a tree of many small outlines beside one file of the same size;
- the command line's time and peak memory on the 10 MB corpora and on inputs far larger
  than memory should hold: a 1 GB outline, a line whose item is 4 GB, a 64 MB line checked.
The peers do more than parse_string (full Org documents, other HTML), and differently; their
ratio is still what a user choosing a tool sees.
"""

import argparse
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import textwrap
import time
import timeit
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))

import corpus  # noqa: E402
import tamselpython  # noqa: E402

MB = 1_000_000
GB = 1000 * MB
TAMSEL = str(Path(sys.executable).with_name("tamsel"))
PEER_SIZE = 1  # peers convert well under 1 MB/s: they run on the 1 MB corpora only


def floor(text):
    return text.encode("utf-8").decode("utf-8")


def timed(fn, arg):
    start = time.perf_counter()
    fn(arg)
    return time.perf_counter() - start


def measure_module(text, repeats):
    cold = timed(tamselpython.parse_string, text)
    cold_floor = timed(floor, text)
    ours, base = [], []
    for _ in range(repeats):
        ours.append(timed(tamselpython.parse_string, text))
        base.append(timed(floor, text))
    return {
        "cold_s": cold,
        "cold_floor_s": cold_floor,
        "best_s": min(ours),
        "median_s": statistics.median(ours),
        "floor_best_s": min(base),
        "floor_median_s": statistics.median(base),
    }


def measure_pandoc(text):
    pandoc = shutil.which("pandoc")
    if pandoc is None:
        return None
    with tempfile.TemporaryDirectory() as tmp:
        source = Path(tmp) / "in.org"
        empty = Path(tmp) / "empty.org"
        source.write_text(text, encoding="utf-8")
        empty.write_text("", encoding="utf-8")

        def run(path):
            start = time.perf_counter()
            subprocess.run([pandoc, "-f", "org", "-t", "html", str(path)], stdout=subprocess.DEVNULL, check=True)
            return time.perf_counter() - start

        startup = min(run(empty) for _ in range(3))
        return {"process_s": run(source), "startup_s": startup}


def measure_org_python(text):
    try:
        import orgpython
    except ImportError:
        return None
    return {"s": timed(orgpython.to_html, text)}


def per_call(repeats):
    number = 100_000
    ours = timeit.Timer("f(s)", globals={"f": tamselpython.parse_string, "s": "* a"})
    builtin = timeit.Timer("s.upper()", globals={"s": "* a"})
    ours_ns = min(ours.repeat(repeats, number)) / number * 1e9
    builtin_ns = min(builtin.repeat(repeats, number)) / number * 1e9
    return {"parse_string_ns": ours_ns, "upper_ns": builtin_ns, "ratio": ours_ns / builtin_ns}


# The peak is read from the child's own VmHWM, restarted once the text is built; ru_maxrss
# would not do, as a child starts with its parent's.
PEAK_SCRIPT = textwrap.dedent(
    """
    import sys
    sys.path.insert(0, sys.argv[1])
    import corpus, tamselpython

    def status(field):
        with open("/proc/self/status") as f:
            for line in f:
                if line.startswith(field):
                    return int(line.split()[1]) * 1024

    kind, size = sys.argv[2], int(sys.argv[3])
    text = corpus.HOSTILE[kind]() if kind in corpus.HOSTILE else corpus.generate(kind, size)
    input_bytes = len(text.encode())  # before the peak restarts: encoding makes a copy
    with open("/proc/self/clear_refs", "w") as f:
        f.write("5")  # restart the peak at the current size
    baseline = status("VmRSS:")
    result = tamselpython.parse_string(text)
    peak = status("VmHWM:")
    print(input_bytes, baseline, peak, len(result))
    """
)


def peak_memory(kind, size=0):
    done = subprocess.run(
        [sys.executable, "-c", PEAK_SCRIPT, str(Path(__file__).resolve().parent), kind, str(size)],
        capture_output=True,
        text=True,
        check=True,
    )
    input_bytes, baseline, peak, output_chars = map(int, done.stdout.split())
    return {
        "input_bytes": input_bytes,
        "output_bytes": output_chars,
        "peak_above_baseline_bytes": peak - baseline,
        "ratio_to_input": (peak - baseline) / input_bytes,
    }


def hostile_memory():
    rows = []
    for name in corpus.HOSTILE:
        row = dict(line=name, **peak_memory(name))
        row["goal_bytes"] = 2 * row["output_bytes"] + 16 * MB
        rows.append(row)
    return rows


TREE_FILE_SIZE = 10_000


def make_tree(folder, files):
    """`files` outlines of about 10 KB from the notes corpus, in folders of a hundred, and
    one file of the same text; returns both paths."""
    text = corpus.generate("notes", files * TREE_FILE_SIZE)
    lines = text.splitlines(keepends=True)
    share = len(lines) / files
    tree = folder / "tree"
    for count in range(files):
        path = tree / f"{count // 100:02d}" / f"note{count:04d}.org"
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_text("".join(lines[round(count * share) : round((count + 1) * share)]), encoding="utf-8")
    one = folder / "one.org"
    one.write_text(text, encoding="utf-8")
    return tree, one


def measure_trees(files, repeats):
    """Best times of tamsel --check and tamsel -d on the tree and on the one file."""
    tamsel = TAMSEL
    with tempfile.TemporaryDirectory() as tmp:
        tree, one = make_tree(Path(tmp), files)
        out = Path(tmp, "out")

        def best(*args):
            times = []
            for _ in range(repeats):
                shutil.rmtree(out, ignore_errors=True)
                start = time.perf_counter()
                subprocess.run([tamsel, *map(str, args)], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                times.append(time.perf_counter() - start)
            return min(times)

        result = {"files": sum(1 for _ in tree.rglob("*.org")), "bytes": one.stat().st_size, "startup_s": best("--version")}
        for jobs in (1, 2):
            result[f"j{jobs}"] = {
                "check_tree_s": best("--check", "-j", jobs, tree),
                "check_one_s": best("--check", "-j", jobs, one),
                "convert_tree_s": best(tree, "-d", out, "-j", jobs),
                "convert_one_s": best(one, "-d", out, "-j", jobs),
            }
    return result


def peak_of(command):
    """Runs `command` under GNU time; returns its wall time in seconds, its peak resident
    memory in bytes and its exit status. time forks from a small process, where the kernel's
    count for a child of this one (wait4) would start at this process's size."""
    with tempfile.NamedTemporaryFile("r") as report:
        start = time.perf_counter()
        subprocess.run(["/usr/bin/time", "-f", "%M %x", "-o", report.name, *command],
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        seconds = time.perf_counter() - start
        kilobytes, status = report.read().split()[-2:]
    return seconds, int(kilobytes) * 1024, int(status)


# An outline that a line of 1 MB turns into about 4 GB: each of the 196,000 plain links is
# replaced by an anchor showing the 20,000-byte description of the first link.
AMPLIFYING_LINE = "* [[x][" + "D" * 20_000 + "]] " + "[[a]]" * 196_000 + "\n"
# A line of 64 MB that fails only at its last byte, so the check must read all of it.
FAILING_LINE = "* " + "#a" * 32_000_000 + "!\n"


def measure_command_line(tamsel, size_mb, large, repeats):
    """tamsel's best time and peak memory converting each ASCII corpus of `size_mb` to
    standard output and with -o; with `large`, the inputs far larger than a line or a
    file should cost in memory."""
    rows = []
    with tempfile.TemporaryDirectory(dir=Path(__file__).resolve().parent.parent / "build") as tmp:
        source, out = Path(tmp, "in.org"), Path(tmp, "out.html")

        def best(*args):
            runs = [peak_of([tamsel, *map(str, args)]) for _ in range(repeats)]
            return min(r[0] for r in runs), max(r[1] for r in runs)

        for kind in corpus.KINDS:
            source.write_text(corpus.generate(kind, int(size_mb * MB), ascii=True), encoding="utf-8")
            size = source.stat().st_size
            stdout_s, stdout_peak = best(source)
            file_s, file_peak = best(source, "-o", out)
            rows.append({"input": f"{kind} ascii", "bytes": size, "stdout_s": stdout_s, "stdout_peak": stdout_peak,
                         "file_s": file_s, "file_peak": file_peak})
        if large:
            ten = corpus.generate("notes", 10 * MB, ascii=True).encode()
            with open(source, "wb") as f:
                for _ in range(100):
                    f.write(ten)
            size = source.stat().st_size
            stdout_s, stdout_peak, _ = peak_of([tamsel, str(source)])
            file_s, file_peak, _ = peak_of([tamsel, str(source), "-o", str(out)])
            rows.append({"input": "1 GB of notes", "bytes": size, "stdout_s": stdout_s, "stdout_peak": stdout_peak,
                         "file_s": file_s, "file_peak": file_peak, "goal_peak": 64 * MB})
            source.write_text(AMPLIFYING_LINE, encoding="ascii")
            file_s, file_peak, _ = peak_of([tamsel, str(source), "-o", str(out)])
            rows.append({"input": "1 MB line, 4 GB item", "bytes": source.stat().st_size, "file_s": file_s,
                         "file_peak": file_peak, "output_bytes": out.stat().st_size, "goal_peak": 64 * MB})
            out.unlink()
            source.write_text(FAILING_LINE, encoding="ascii")
            check_s, check_peak, status = peak_of([tamsel, "--check", str(source)])
            rows.append({"input": "64 MB line, --check", "bytes": source.stat().st_size, "check_s": check_s,
                         "check_peak": check_peak, "check_status": status, "goal_peak": 160 * MB})
            for start, name, goal in [("* ", "2 GB item line, no LF", 2 * GB + 64 * MB),
                                      (" ", "2 GB plain line, no LF", 16 * MB)]:
                write_long_line(source, start, 2 * GB)
                file_s, file_peak, _ = peak_of([tamsel, str(source), "-o", str(out)])
                check_s, check_peak, status = peak_of([tamsel, "--check", str(source)])
                rows.append({"input": name, "bytes": source.stat().st_size, "file_s": file_s,
                             "file_peak": file_peak, "check_s": check_s, "check_peak": check_peak,
                             "check_status": status, "goal_peak": goal})
                out.unlink()
    return rows


def write_long_line(path, start, size):
    """Writes one line of `size` bytes without an LF: `start`, then words."""
    words = b"note taking " * (MB // 12)
    with open(path, "wb") as f:
        f.write(start.encode())
        left = size - len(start)
        while left > 0:
            f.write(words[:left])
            left -= min(left, len(words))


def command_line_table(rows):
    lines = ["tamsel: best time and peak resident memory (GNU time)",
             "  input                  MB    to stdout           -o FILE             --check             goal peak MB"]

    def cell(row, key):
        if f"{key}_s" not in row:
            return f"{'-':<20}"
        return f"{row[key + '_s']:>8.3f} s {row[key + '_peak'] / MB:>5.0f} MB  "

    for row in rows:
        goal = f"{row['goal_peak'] / MB:>8.0f}" if "goal_peak" in row else ""
        lines.append(f"  {row['input']:<21}{row['bytes'] / MB:>5.0f}    {cell(row, 'stdout')}{cell(row, 'file')}"
                     f"{cell(row, 'check')}{goal}")
    return "\n".join(lines)


def rate(size, seconds):
    return size / MB / seconds if seconds > 0 else float("inf")


def run(sizes, ascii_size, repeats, peers, memory_size, hostile, tree_files, cli_size, cli_large):
    rows = []
    runs = [(size_mb, False) for size_mb in sizes] + ([(ascii_size, True)] if ascii_size else [])
    for size_mb, ascii_only in runs:
        for kind in corpus.KINDS:
            text = corpus.generate(kind, int(size_mb * MB), ascii=ascii_only)
            size = len(text.encode("utf-8"))
            row = {"corpus": kind, "size_mb": size_mb, "ascii": ascii_only, "bytes": size}
            row["module"] = measure_module(text, repeats)
            if peers and size_mb == PEER_SIZE and not ascii_only:
                row["pandoc"] = measure_pandoc(text)
                row["org_python"] = measure_org_python(text)
            rows.append(row)
            del text
    memory = [dict(corpus=kind, **peak_memory(kind, int(memory_size * MB))) for kind in corpus.KINDS] if memory_size else []
    return {
        "rows": rows,
        "per_call": per_call(repeats),
        "memory": memory,
        "hostile_memory": hostile_memory() if hostile else [],
        "trees": measure_trees(tree_files, repeats) if tree_files else None,
        "command_line": measure_command_line(TAMSEL, cli_size, cli_large, repeats) if cli_size else [],
        "python": sys.version.split()[0],
    }


def irregular_lines(rows):
    """How the irregular corpora fare against the regular one and the floor, in the largest
    ASCII run: one-word headings at random levels against those all of level one, and
    heading-dense text at mixed levels."""
    ascii_rows = [r for r in rows if r["ascii"]]
    if not ascii_rows:
        return []
    size = max(r["size_mb"] for r in ascii_rows)
    by_kind = {r["corpus"]: r for r in ascii_rows if r["size_mb"] == size}
    if not {"tiny", "levels", "headings"} <= set(by_kind):
        return []

    def speed(kind):
        return rate(by_kind[kind]["bytes"], by_kind[kind]["module"]["median_s"])

    def floors(kind):
        m = by_kind[kind]["module"]
        return m["median_s"] / m["floor_median_s"]

    return [
        "",
        f"irregular outlines, {size:g} MB ASCII: levels against tiny {speed('levels') / speed('tiny'):.2f} x the "
        f"throughput (goal >= 0.9), levels {floors('levels'):.1f} x floor (goal <= 8), "
        f"headings {floors('headings'):.1f} x floor (goal <= 6)",
    ]


def table(result):
    lines = [
        "corpus           MB    parse_string MB/s        floor MB/s   x floor   pandoc MB/s (start-up s)  org-python MB/s  x pandoc  x org-python",
        "                       cold   best  median      best  median  (median)",
    ]
    for row in result["rows"]:
        m = row["module"]
        size = row["bytes"]
        ours = rate(size, m["median_s"])
        name = row["corpus"] + (" ascii" if row["ascii"] else "")
        cells = [
            f"{name:<15}{row['size_mb']:>5g}",
            f"{rate(size, m['cold_s']):>8.0f}{rate(size, m['best_s']):>7.0f}{ours:>8.0f}",
            f"{rate(size, m['floor_best_s']):>10.0f}{rate(size, m['floor_median_s']):>8.0f}",
            f"{m['median_s'] / m['floor_median_s']:>9.1f}",
        ]
        pandoc, org = row.get("pandoc"), row.get("org_python")
        if pandoc:
            cells.append(f"{rate(size, pandoc['process_s']):>12.3f} ({pandoc['startup_s']:.2f})")
        else:
            cells.append(f"{'-':>20}")
        cells.append(f"{rate(size, org['s']):>16.3f}" if org else f"{'-':>16}")
        cells.append(f"{pandoc['process_s'] / m['median_s']:>10.0f}" if pandoc else f"{'-':>10}")
        cells.append(f"{org['s'] / m['median_s']:>13.0f}" if org else f"{'-':>13}")
        lines.append("  ".join(cells))
    lines.extend(irregular_lines(result["rows"]))
    call = result["per_call"]
    lines.append("")
    lines.append(
        f'per call: parse_string("* a") {call["parse_string_ns"]:.0f} ns, "* a".upper() '
        f'{call["upper_ns"]:.0f} ns, ratio {call["ratio"]:.1f}'
    )
    for mem in result["memory"]:
        lines.append(
            f"peak memory converting {mem['input_bytes'] / MB:.0f} MB of {mem['corpus']}: "
            f"{mem['peak_above_baseline_bytes'] / MB:.0f} MB above baseline, "
            f"{mem['ratio_to_input']:.2f} x the input (output {mem['output_bytes'] / MB:.0f} MB)"
        )
    if result["hostile_memory"]:
        lines.append("")
        lines.append("peak memory of one call on a hostile line     input MB  output MB  peak MB  goal MB (2 x output + 16)")
        for mem in result["hostile_memory"]:
            lines.append(
                f"  {mem['line']:<42}{mem['input_bytes'] / MB:>9.0f}{mem['output_bytes'] / MB:>11.0f}"
                f"{mem['peak_above_baseline_bytes'] / MB:>9.0f}{mem['goal_bytes'] / MB:>9.0f}"
            )
    trees = result["trees"]
    if trees:
        j1, j2 = trees["j1"], trees["j2"]
        ms = 1000
        lines.append("")
        lines.append(
            f"tamsel on a tree of {trees['files']} outlines beside one file of the same {trees['bytes'] / MB:.0f} MB, "
            f"best times in ms (start-up {trees['startup_s'] * ms:.1f} ms included):"
        )
        lines.append("                   tree -j 1  tree -j 2  -j 2 / -j 1   one file -j 1  tree / one file (-j 1)")
        for label, key in (("--check", "check"), ("convert with -d", "convert")):
            tree1, tree2, one1 = j1[f"{key}_tree_s"], j2[f"{key}_tree_s"], j1[f"{key}_one_s"]
            lines.append(
                f"  {label:<17}{tree1 * ms:>9.1f}{tree2 * ms:>11.1f}{tree2 / tree1:>13.2f}{one1 * ms:>16.1f}{tree1 / one1:>24.2f}"
            )
        # What a file costs to write beyond what converting and reading it costs.
        writing = (j1["convert_tree_s"] - j1["convert_one_s"]) - (j1["check_tree_s"] - j1["check_one_s"])
        lines.append(
            f"  writing the outputs (temporary file, flush, rename) adds about {writing * ms:.1f} ms, "
            f"{writing / trees['files'] * 1e6:.0f} us a file"
        )
    if result["command_line"]:
        lines.append("")
        lines.append(command_line_table(result["command_line"]))
    lines.append("")
    lines.append(
        "Peers do more and differently (whole Org documents, other HTML); they run on the "
        f"{PEER_SIZE} MB corpora only, pandoc's time is its whole process."
    )
    return "\n".join(lines)


def plot(result, path):
    import matplotlib

    matplotlib.use("Agg")
    import matplotlib.pyplot as plt

    mixed = [r for r in result["rows"] if not r["ascii"]]
    rows = [r for r in mixed if r["size_mb"] == max(r["size_mb"] for r in mixed)]
    peer_rows = {r["corpus"]: r for r in result["rows"] if r.get("pandoc") or r.get("org_python")}
    kinds = [r["corpus"] for r in rows]
    series = {
        "parse_string": [rate(r["bytes"], r["module"]["median_s"]) for r in rows],
        "floor (encode+decode)": [rate(r["bytes"], r["module"]["floor_median_s"]) for r in rows],
    }
    if peer_rows:
        series["pandoc (1 MB)"] = [
            rate(peer_rows[k]["bytes"], peer_rows[k]["pandoc"]["process_s"]) if peer_rows.get(k, {}).get("pandoc") else 0
            for k in kinds
        ]
        series["org-python (1 MB)"] = [
            rate(peer_rows[k]["bytes"], peer_rows[k]["org_python"]["s"]) if peer_rows.get(k, {}).get("org_python") else 0
            for k in kinds
        ]
    fig, ax = plt.subplots(figsize=(9, 4.5))
    width = 0.8 / len(series)
    for i, (name, values) in enumerate(series.items()):
        ax.bar([x + i * width for x in range(len(kinds))], values, width, label=name)
    ax.set_yscale("log")
    ax.set_xticks([x + width * (len(series) - 1) / 2 for x in range(len(kinds))])
    ax.set_xticklabels(kinds)
    ax.set_ylabel("throughput, MB/s (log scale)")
    ax.set_title(f"Outline to HTML throughput ({rows[0]['size_mb']:g} MB corpora; peers on 1 MB)")
    ax.legend(loc="upper center", bbox_to_anchor=(0.5, -0.08), ncol=len(series), frameon=False)
    fig.tight_layout()
    Path(path).parent.mkdir(parents=True, exist_ok=True)
    fig.savefig(path, dpi=100)


def main():
    global TAMSEL
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--sizes", default="1,10,100", help="corpus sizes in MB, comma-separated")
    parser.add_argument("--ascii-size", type=float, default=10, help="MB of the ASCII-only corpora; 0 skips")
    parser.add_argument("--repeats", type=int, default=5)
    parser.add_argument("--no-peers", dest="peers", action="store_false")
    parser.add_argument("--memory-size", type=float, default=100, help="MB converted for peak memory; 0 skips")
    parser.add_argument("--no-hostile", dest="hostile", action="store_false", help="skip the hostile lines")
    parser.add_argument("--tree-files", type=int, default=1000, help="outlines in the command line's tree; 0 skips")
    parser.add_argument("--cli-size", type=float, default=10, help="MB of the corpora tamsel converts; 0 skips")
    parser.add_argument("--no-cli-large", dest="cli_large", action="store_false", help="skip tamsel's large inputs")
    parser.add_argument("--cli-only", action="store_true", help="measure only the command line")
    parser.add_argument("--tamsel", default=TAMSEL, help="the tamsel to measure")
    parser.add_argument("--json", default="bench/out/benchmark.json")
    parser.add_argument("--plot", default="docs/benchmark.png", help="'' skips the plot")
    args = parser.parse_args()
    TAMSEL = args.tamsel
    if args.cli_only:
        print(command_line_table(measure_command_line(TAMSEL, args.cli_size, args.cli_large, args.repeats)))
        return 0
    sizes = [float(s) if "." in s else int(s) for s in args.sizes.split(",")]
    result = run(sizes, args.ascii_size, args.repeats, args.peers, args.memory_size, args.hostile, args.tree_files,
                 args.cli_size, args.cli_large)
    print(table(result))
    Path(args.json).parent.mkdir(parents=True, exist_ok=True)
    Path(args.json).write_text(json.dumps(result, indent=2))
    if args.plot:
        plot(result, args.plot)
    return 0


if __name__ == "__main__":
    os.environ.setdefault("PYTHONHASHSEED", "0")
    sys.exit(main())
